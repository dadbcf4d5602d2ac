// Check and cure of whole messages with the sample plug-in, through each of the routes a
// plug-in may offer, against the expected rebuilt messages in tests/data.
#include <gtest/gtest.h>

#include "av_fixture.h"

namespace quillon::testing {
namespace {

// Each route must give the same bytes: the stream functions, the memory functions, or the file
// functions on temporary files.
const char* const kRoutes[] = {"stream", "memory", "file"};

struct CureCase {
  const char* message;
  bool remove_only;
  int32_t result;
  const char* expected;  // "" for no output at all
  const char* report;
};

const CureCase kCureCases[] = {
    // The second of three parts holds nothing but the test string: replaced by a notice that
    // quotes its header; the third part is copied and the closing delimiter written.
    {"three_parts.eml", false, kAvIncurable, "three_parts.cured", "EICAR-Test-File"},
    // The attachment holds the string among other bytes: cured and encoded again.
    {"curable.eml", false, kAvDetected, "curable.cured", "EICAR-Test-File removed"},
    // Remove-only mode never cures: the part goes.
    {"curable.eml", true, kAvIncurable, "curable.removed", "EICAR-Test-File"},
    // Nested parts keep their delimiters and headers around the replaced part of the forwarded
    // message.
    {"nested.eml", false, kAvIncurable, "nested.cured", "EICAR-Test-File"},
    // One part: only the new content.
    {"single_part.eml", false, kAvDetected, "single_part.cured", "EICAR-Test-File removed"},
    {"clean.eml", false, kAvClean, "", ""},
};

TEST(CureMessage, RebuildsMessagesByteForByte) {
  for (const char* route : kRoutes) {
    for (const CureCase& c : kCureCases) {
      SCOPED_TRACE(std::string(c.message) + " by " + route +
                   (c.remove_only ? ", remove only" : ""));
      SamplePlugin plugin(route, "");
      ParsedMessage parsed(c.message);
      TMemoryStream out;
      std::string report;
      EXPECT_EQ(plugin.checker.CureMessage(*parsed.message, out, c.remove_only, report), c.result);
      ExpectFixture(Bytes(out), c.expected);
      EXPECT_EQ(report, c.report);
    }
  }
}

TEST(CheckMessage, FindsTheInfectedParts) {
  // The wide stream functions also receive the part's file name, which the sample plug-in
  // names in its report: the file name of Content-Disposition before that of Content-Type.
  struct Case {
    const char* message;
    int32_t result;
    const char* report;
    const char* name;
  } cases[] = {
      {"three_parts.eml", kAvDetected, "EICAR-Test-File", "test.com"},
      {"nested.eml", kAvDetected, "EICAR-Test-File", "virus.zip"},
      {"single_part.eml", kAvDetected, "EICAR-Test-File", "tool.bin"},
      {"clean.eml", kAvClean, "", ""},
  };
  for (const char* route : kRoutes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.message) + " by " + route);
      SamplePlugin plugin(route, "");
      ScopedEnv names("QUILLON_SAMPLE_AV_NAMES", "1");
      ParsedMessage parsed(c.message);
      std::string report;
      EXPECT_EQ(plugin.checker.CheckMessage(*parsed.message, report), c.result);
      EXPECT_EQ(report, std::string(c.report) + (*c.name && std::string(route) == "stream"
                                                     ? " in " + std::string(c.name)
                                                     : ""));
    }
  }
}

// A checker that fails is never taken for a clean one, and a part it could not cure is never
// lost or emptied.
TEST(CureMessage, PluginFailuresAreErrorsAndKeepTheParts) {
  struct Case {
    const char* fault;
    const char* message;
    int32_t check;
    int32_t cure;
    const char* expected;
    const char* report;
  } cases[] = {
      {"throw", "three_parts.eml", kAvFailed, kAvFailed, "",
       "The anti-virus checker failed on the part \"test.com\".\r\n"
       "The anti-virus checker failed on the part \"notes.txt\"."},
      {"fail", "three_parts.eml", kAvFailed, kAvFailed, "",
       "The anti-virus checker failed on the part \"test.com\". engine failure\r\n"
       "The anti-virus checker failed on the part \"notes.txt\". engine failure"},
      // A cure that claims success and gives nothing back: the part is replaced by the notice,
      // not written empty.
      {"empty-cure", "curable.eml", kAvDetected, kAvIncurable, "curable.empty_cure",
       "EICAR-Test-File removed"},
      {"incurable", "curable.eml", kAvDetected, kAvIncurable, "curable.notice", "EICAR-Test-File"},
  };
  for (const char* route : kRoutes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.fault) + " by " + route);
      SamplePlugin plugin(route, c.fault);
      ParsedMessage parsed(c.message);
      std::string report;
      EXPECT_EQ(plugin.checker.CheckMessage(*parsed.message, report), c.check);
      EXPECT_EQ(report.find("checker failed") != std::string::npos, c.check == kAvFailed);
      TMemoryStream out;
      std::string cure_report;
      EXPECT_EQ(plugin.checker.CureMessage(*parsed.message, out, false, cure_report), c.cure);
      ExpectFixture(Bytes(out), c.expected);
      EXPECT_EQ(cure_report, c.report);
    }
  }
}

// A part tied to a file the server spooled is checked and cured through that file.
TEST(CureMessage, SpooledContentFiles) {
  ParsedMessage parsed("three_parts.eml");
  TempFolder folder;
  const std::string eicar =
      std::string("X5O!P%@AP[4\\PZX54(P^)7CC)7}$") + "EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
  // The clean text part's content is in fact the spooled file, which holds the string.
  std::ofstream(folder.Path() + "part3", std::ios::binary) << "notes\r\n" << eicar;
  TRFCMessagePart& notes = *parsed.message->Root().Children()[2];
  notes.SetContentFile(*TSpooledFile::InFolder(folder.Path(), "part3"));
  SamplePlugin plugin("file", "");
  std::string report;
  EXPECT_EQ(plugin.checker.CheckMessage(*parsed.message, report), kAvDetected);
  EXPECT_EQ(report, "EICAR-Test-File\r\nEICAR-Test-File");
  TMemoryStream out;
  EXPECT_EQ(plugin.checker.CureMessage(*parsed.message, out, false, report), kAvIncurable);
  // The spooled file was cured in place and its content written as the part's.
  EXPECT_EQ(ReadFile(folder.Path() + "part3"), "notes\r\n");
  EXPECT_NE(Bytes(out).find("quoted-printable\r\n\r\nnotes\r\n\r\n--outer-1--\r\n"),
            std::string::npos)
      << Bytes(out);
}

}  // namespace
}  // namespace quillon::testing

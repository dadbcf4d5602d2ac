// The checkers themselves: the plug-in library's answers and their defaults when it lacks a
// function or is missing, the stream operations, and the built-in sample checker.
#include <gtest/gtest.h>

#include "av_fixture.h"

namespace quillon::testing {
namespace {

// The standard EICAR test string, which the sample plug-in reports as EICAR-Test-File.
std::string Eicar() {
  return std::string("X5O!P%@AP[4\\PZX54(P^)7CC)7}$") + "EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
}

// Copies the bytes into a fresh memory stream for the check and cure calls.
TMemoryStream StreamOf(const std::string& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return stream;
}

TEST(DllPlugin, AnswersThroughItsExports) {
  // No modes and no fault: the library answers with its own exports.
  SamplePlugin plugin("", "");
  TAVDLLPlugin& checker = plugin.checker;
  EXPECT_EQ(checker.Name(), "Sample EICAR Checker");
  EXPECT_EQ(checker.Version(), "2.1");
  EXPECT_TRUE(checker.Status());
  EXPECT_FALSE(checker.ConfigNeeded());
  EXPECT_FALSE(checker.ComNeeded());
  EXPECT_TRUE(checker.MemoryChecking());
  EXPECT_TRUE(checker.FileChecking());
  EXPECT_TRUE(checker.StreamChecking());
  EXPECT_EQ(checker.LoadedPath(), QUILLON_SAMPLE_AV);
  // For a plug-in, the parameter stored in the checker list is the library path.
  EXPECT_EQ(checker.Parameter(), QUILLON_SAMPLE_AV);
  checker.ReadCfgData();
  EXPECT_EQ(std::string(checker.CfgData().begin(), checker.CfgData().end()), "sample-av:level=1");
  // The wide stream check hands the object name over.
  ScopedEnv names("QUILLON_SAMPLE_AV_NAMES", "1");
  TMemoryStream infected = StreamOf("abc" + Eicar());
  std::string report;
  EXPECT_EQ(checker.CheckStreamContent(infected, report, "x.com"), kAvDetected);
  EXPECT_EQ(report, "EICAR-Test-File in x.com");
  // A clone shares the library and gets the configuration data.
  checker.SetStoredCfgData({'c', 'f', 'g'});
  std::unique_ptr<TAVChecker> clone = checker.Clone();
  clone->ReadCfgData();
  EXPECT_EQ(std::string(clone->CfgData().begin(), clone->CfgData().end()), "cfg");
  EXPECT_EQ(clone->Name(), "Sample EICAR Checker");
}

TEST(DllPlugin, MissingLibrariesAndExportsGiveTheDefaults) {
  struct Case {
    const char* library;
    const char* fault;
    const char* name;
    const char* version;
    bool status;
    std::string loaded;
  } cases[] = {
      {"/nonexistent/plugin.qav", "", "Generic DLL plug-in", "(unknown)", false, ""},
      {QUILLON_SAMPLE_AV_BARE, "", "Sample EICAR Checker", "2.1", true, QUILLON_SAMPLE_AV_BARE},
      {QUILLON_SAMPLE_AV, "long-name", "Generic DLL plug-in", "2.1", true, QUILLON_SAMPLE_AV},
      {QUILLON_SAMPLE_AV, "not-ready", "Sample EICAR Checker", "2.1", false, QUILLON_SAMPLE_AV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.library) + " " + c.fault);
    SamplePlugin plugin("", c.fault, c.library);
    TAVDLLPlugin& checker = plugin.checker;
    EXPECT_EQ(checker.Name(), c.name);
    EXPECT_EQ(checker.Version(), c.version);
    EXPECT_EQ(checker.Status(), c.status);
    EXPECT_EQ(checker.LoadedPath(), c.loaded);
  }
  // Without check functions nothing is offered, and each check answers -3.
  SamplePlugin bare("", "", QUILLON_SAMPLE_AV_BARE);
  EXPECT_FALSE(bare.checker.StreamChecking());
  EXPECT_FALSE(bare.checker.MemoryChecking());
  EXPECT_FALSE(bare.checker.FileChecking());
  TMemoryStream stream = StreamOf(Eicar());
  std::string report;
  // The direct calls fail for lack of exports. CheckStream, which picks among the offered routes,
  // answers clean when none is offered.
  EXPECT_EQ(bare.checker.CheckStreamContent(stream, report, ""), kAvFailed);
  EXPECT_EQ(bare.checker.CheckFile("/dev/null", report, ""), kAvFailed);
  int32_t size = 0;
  EXPECT_EQ(bare.checker.CureMemory(nullptr, size, report), kAvFailed);
  EXPECT_EQ(bare.checker.CheckStream(stream, report, ""), kAvClean);
}

TEST(Checker, StreamCheckAndCureThroughEachRoute) {
  for (const char* route : {"stream", "memory", "file"}) {
    SCOPED_TRACE(route);
    // The mode switch makes the sample plug-in offer only the stream, memory or file functions, so
    // each pass uses one route.
    SamplePlugin plugin(route, "");
    TMemoryStream infected = StreamOf("head " + Eicar() + " tail");
    std::string report;
    EXPECT_EQ(plugin.checker.CheckStream(infected, report, "a"), kAvDetected);
    TMemoryStream cured;
    EXPECT_EQ(plugin.checker.CureStream(infected, cured, "a", report), kAvDetected);
    // Cured content reaches the output whatever the route.
    EXPECT_EQ(Bytes(cured), "head  tail");
    TMemoryStream clean = StreamOf("nothing");
    TMemoryStream untouched;
    EXPECT_EQ(plugin.checker.CureStream(clean, untouched, "a", report), kAvClean);
    // A clean stream produces no output.
    EXPECT_EQ(untouched.Size(), 0);
  }
}

TEST(SampleChecker, MarkersAndCure) {
  struct Case {
    std::string bytes;
    int32_t check;
    int32_t cure;
    std::string cured;
    std::string report;
  } cases[] = {
      {"x abracadabra y abracadabra", kAvDetected, kAvDetected, "x ########### y ###########", " "},
      {"abracracadabra", kAvDetected, kAvIncurable, "", ""},
      {"..abraquakazyabra..", kAvDetectedOther, kAvIncurable, "", ""},
      // A NUL byte reads as 1 and breaks the marker; a stream shorter than the marker is clean.
      {std::string("abra\0cadabra", 12), kAvClean, kAvClean, "", ""},
      {"abra", kAvClean, kAvClean, "", ""},
      // A marker across two reading windows (16384 bytes) is found.
      {std::string(16380, 'z') + "abracadabra", kAvDetected, kAvDetected,
       std::string(16380, 'z') + std::string(11, '#'), " "},
  };
  TSampleAVChecker checker;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 40));
    TMemoryStream in = StreamOf(c.bytes);
    // The report is preset and reset before each call to show that both calls overwrite it, even
    // with an empty text.
    std::string report = "old";
    EXPECT_EQ(checker.CheckStream(in, report, ""), c.check);
    TMemoryStream out;
    report = "old";
    EXPECT_EQ(checker.CureStream(in, out, "", report), c.cure);
    EXPECT_EQ(Bytes(out), c.cured);
    EXPECT_EQ(report, c.report);
  }
  EXPECT_EQ(checker.Name(), "Sample Virus Checker (testing only)");
  // The built-in checker has no library path.
  EXPECT_EQ(checker.LoadedPath(), "(none)");
}

}  // namespace
}  // namespace quillon::testing

// parse-message and split-mbox on files written by the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/tellwinctl/console.h"
#include "tools/tellwinctl/errors.h"
#include "tools/tellwinctl/tests/json_check.h"

namespace quillon::tellwinctl {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder, named by process id and test name, so concurrent runs do not
// share files. The folder is emptied before the test and removed after it.
class MessageCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("message_commands_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (folder_ / name).string();
    // Binary mode keeps the \r\n line ends byte for byte, which the offsets checked below depend
    // on.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // Clearing both streams first means each call's output is judged on its own.
  int Run(const std::vector<std::string>& args) {
    out_.str("");
    err_.str("");
    TConsoleIo io;
    io.out = &out_;
    io.err = &err_;
    return RunConsole(args, io);
  }

  fs::path folder_;
  std::ostringstream out_;
  std::ostringstream err_;
};

// A two-part multipart message with boundary b. The sender's display name is quoted and contains a
// comma, which must not split it into two addresses.
constexpr char kMessage[] =
    "From: \"Doe, Jane\" <jane@example.com>\r\n"
    "To: bob@example.org, Carol <carol@example.net>\r\n"
    "Date: Tue, 1 Jul 2003 10:52:37 +0000\r\n"
    "Subject: report\r\n"
    "Content-Type: multipart/mixed; boundary=b\r\n"
    "\r\n"
    "--b\r\n"
    "Content-Type: text/plain\r\n"
    "\r\n"
    "hello\r\n"
    "--b\r\n"
    "Content-Type: application/pdf; name=r.pdf\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "JVBERi0=\r\n"
    "--b--\r\n";

TEST_F(MessageCommandsTest, ParseMessageAsJson) {
  const std::string file = Write("m.eml", kMessage);
  ASSERT_EQ(Run({"parse-message", file, "--json"}), kExitOk) << err_.str();
  const auto json = testing::JsonReader(out_.str()).ReadDocument();
  ASSERT_TRUE(json.has_value()) << out_.str();
  EXPECT_EQ(json->Find("subject")->text, "report");
  const auto* to = json->Find("to");
  ASSERT_EQ(to->items.size(), 2u);
  EXPECT_EQ(to->items[1].Find("name")->text, "Carol");
  EXPECT_EQ(to->items[1].Find("address")->text, "carol@example.net");
  // The display name keeps its quotes.
  EXPECT_EQ(json->Find("from")->items[0].Find("name")->text, "\"Doe, Jane\"");
  const auto* parts = json->Find("parts");
  // There are three parts: the multipart container itself first, then its two children.
  ASSERT_EQ(parts->items.size(), 3u);
  EXPECT_EQ(parts->items[0].Find("type")->text, "MULTIPART/MIXED");
  EXPECT_EQ(parts->items[2].Find("part")->text, "2");
  EXPECT_EQ(parts->items[2].Find("encoding")->text, "BASE64");
  EXPECT_EQ(parts->items[2].Find("file")->text, "r.pdf");
  // 191 is the main header (184 bytes), plus the blank line (2), plus the first "--b\r\n" (5). So
  // the offset points at the first child's headers.
  EXPECT_EQ(parts->items[1].Find("offset")->number, 191);
}

TEST_F(MessageCommandsTest, ParseMessageAsText) {
  const std::string file = Write("m.eml", kMessage);
  ASSERT_EQ(Run({"parse-message", file}), kExitOk) << err_.str();
  const std::string text = out_.str();
  // In the text form, labels are padded to column 9 ("subject" plus two spaces). Further
  // recipients are indented to that same column.
  EXPECT_NE(text.find("subject  report"), std::string::npos) << text;
  EXPECT_NE(text.find("         Carol <carol@example.net>"), std::string::npos) << text;
  EXPECT_NE(text.find("APPLICATION/PDF  BASE64"), std::string::npos) << text;
}

TEST_F(MessageCommandsTest, SplitMbox) {
  // Two messages begin with "From " separator lines, and the second body holds an escaped ">From"
  // line.
  const std::string file = Write("box",
                                 "From a Tue Jul  1 10:52:37 2003\nSubject: 1\n\none\n\n"
                                 "From b Tue Jul  1 10:52:38 2003\nSubject: 2\n\n>From x\n");
  const std::string out = (folder_ / "out").string();
  ASSERT_EQ(Run({"split-mbox", file, out}), kExitOk) << err_.str();
  EXPECT_EQ(out_.str(), "2\n");
  std::ifstream second(out + "/2.eml", std::ios::binary);
  std::stringstream text;
  text << second.rdbuf();
  // The separator line is dropped, ">From" is unescaped to "From", and line feeds become \r\n.
  EXPECT_EQ(text.str(), "Subject: 2\r\n\r\nFrom x\r\n");
  // Only two messages exist, so no third file may be written.
  EXPECT_FALSE(fs::exists(out + "/3.eml"));
}

TEST_F(MessageCommandsTest, ErrorsAndUsage) {
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"parse-message"}, kExitUsage},
      {{"parse-message", "a", "b"}, kExitUsage},
      {{"parse-message", "a", "--xml"}, kExitUsage},
      {{"split-mbox", "a"}, kExitUsage},
      {{"parse-message", (folder_ / "missing").string()}, kExitFailure},
      {{"split-mbox", (folder_ / "missing").string(), folder_.string()}, kExitFailure},
  };
  // Every case, whether a usage error or a missing file, writes nothing to out and something to
  // err. args.back() identifies the case.
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.args), c.status) << c.args.back();
    EXPECT_TRUE(out_.str().empty());
    EXPECT_FALSE(err_.str().empty());
  }
}

}  // namespace
}  // namespace quillon::tellwinctl

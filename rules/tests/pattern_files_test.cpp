/*
 * Tests that TPatternFiles reads and writes pattern files only inside the server folder, and that
 * a file entry compiled through its Reader reports bad lines by number. The fixture builds a
 * temporary root holding a file outside the server folder, a hosts file under "server/lists" and
 * two symbolic links out of "server". Each test then calls Read, Write or Reader on a
 * TPatternFiles rooted at "server".
 */
#include "rules/pattern_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "testsupport/temp_folder.h"

namespace quillon::rules {
namespace {

using quillon::testing::ReadFile;
using quillon::testing::TempFolder;
using quillon::testing::WriteFile;

class PatternFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes "server" and "server/lists" in one call, so the hosts file and both links below have a
    // folder to go in.
    std::filesystem::create_directories(root_ / "server/lists");
    WriteFile(root_ / "outside.txt", "*.example\n");
    WriteFile(root_ / "server/lists/hosts.txt", "# partners\r\n\\.partner\\.example$\r\n\r\nmx(\n");
    // "out.txt" leads outside through a link and "up" leads back to the root, so a name can leave
    // and re-enter the server folder; the tests cannot run where links cannot be made.
    ASSERT_EQ(symlink((root_ / "outside.txt").c_str(), (root_ / "server/out.txt").c_str()), 0);
    ASSERT_EQ(symlink(root_.Folder().c_str(), (root_ / "server/up").c_str()), 0);
  }

  TempFolder root_;
  // Declared after root_, so the temporary folder exists before the member is built from it.
  TPatternFiles files_{root_ / "server"};
};

// Containment is judged on where a name leads: ".." that stays inside is allowed, an absolute name
// is judged like a relative one, a link counts by its target, and "" or "." name the folder
// itself.
TEST_F(PatternFilesTest, OnlyNamesInsideTheServerFolderAreRead) {
  const struct {
    std::string name;
    bool allowed;
  } cases[] = {
      {"lists/hosts.txt", true},
      {root_ / "server/lists/hosts.txt", true},
      {"lists/../lists/hosts.txt", true},
      {"../outside.txt", false},
      {"lists/../../outside.txt", false},
      {root_ / "outside.txt", false},
      {"out.txt", false},  // a link to a file outside
      {"up/outside.txt", false},
      {"up/server/lists/hosts.txt", true},  // back inside through the link
      {"", false},
      {".", false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    std::string error;
    EXPECT_EQ(files_.Read(c.name, lines, error), c.allowed) << c.name << ": " << error;
    if (!c.allowed) {
      // Each refused name must come with a reason.
      EXPECT_FALSE(error.empty()) << c.name;
    }
  }
  std::string error;
  EXPECT_FALSE(files_.Write("../outside.txt", {"x"}, error));
  // The refused write must leave the outside file's content as it was.
  EXPECT_EQ(ReadFile(root_ / "outside.txt"), "*.example\n");
}

TEST_F(PatternFilesTest, LinesComeWithoutLineEndsAndAreWrittenBack) {
  std::vector<std::string> lines;
  std::string error;
  ASSERT_TRUE(files_.Read("lists/hosts.txt", lines, error)) << error;
  // The blank line stays as an empty string.
  EXPECT_EQ(lines, (std::vector<std::string>{"# partners", "\\.partner\\.example$", "", "mx("}));

  lines.push_back("relay?.example");
  ASSERT_TRUE(files_.Write("lists/hosts.txt", lines, error)) << error;
  // Write ends every line with "\n", the last one included, whatever line ends the file had when
  // read.
  EXPECT_EQ(ReadFile(root_ / "server/lists/hosts.txt"),
            "# partners\n\\.partner\\.example$\n\nmx(\nrelay?.example\n");
  ASSERT_TRUE(files_.Write("lists/new.txt", {"a"}, error)) << error;
  EXPECT_EQ(ReadFile(root_ / "server/lists/new.txt"), "a\n");
  // No side file with ".new" appended remains once Write returns.
  EXPECT_FALSE(std::filesystem::exists(root_ / "server/lists/new.txt.new"));

  EXPECT_FALSE(files_.Read("lists/missing.txt", lines, error));
  // Write does not create a missing folder.
  EXPECT_FALSE(files_.Write("missing-folder/x.txt", {"a"}, error));
}

TEST_F(PatternFilesTest, AMalformedLineIsReportedByNumberAndTheOthersStillMatch) {
  std::vector<std::string> problems;
  // Regular expressions: "mx(" on line 4 does not compile.
  TEntryPattern entry("lists/hosts.txt", 1, files_.Reader(), "host black list", problems);
  // Flag 1 without the sign bit: the file's lines are regular expressions; one TMatchData serves
  // every Matches call.
  TMatchData data;
  EXPECT_TRUE(entry.Matches("mx.partner.example", data.Get()));
  // The "#" line is skipped, not compiled into a pattern that would match itself.
  EXPECT_FALSE(entry.Matches("# partners", data.Get()));
  ASSERT_EQ(problems.size(), 1u);
  // Line numbers count from 1 and include the comment and blank lines.
  EXPECT_NE(problems[0].find("line 4 of the pattern file \"lists/hosts.txt\" of the host black "
                             "list does not compile"),
            std::string::npos)
      << problems[0];

  problems.clear();
  TEntryPattern outside("../outside.txt", 1, files_.Reader(), "host black list", problems);
  // A file refused by the reader gives exactly that reader's message as one problem, and the entry
  // matches nothing.
  EXPECT_FALSE(outside.Matches("a.example", data.Get()));
  EXPECT_EQ(problems, std::vector<std::string>{
                          "Loading pattern list from file \"../outside.txt\" failed. The file "
                          "is not inside the server folder."});
}

}  // namespace
}  // namespace quillon::rules

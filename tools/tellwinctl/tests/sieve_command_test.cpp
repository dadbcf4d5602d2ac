// compile-sieve: the stored byte code in hex or raw to a file, compile errors as
// "line:column text" with status 1, and usage errors with status 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/temp_folder.h"
#include "tools/tellwinctl/tests/offline_run.h"

namespace quillon::tellwinctl {
namespace {

using quillon::testing::ReadFile;
using quillon::testing::TempFolder;
using quillon::testing::WriteFile;

TEST(CompileSieveCommand, PrintsTheStoredCodeInHex) {
  TempFolder temp;
  // The script uses CRLF line ends, and the expected result is the stored code printed as hex
  // digits on one line, with nothing on standard error.
  WriteFile(temp / "a.sieve", "if not true {\r\n  stop;\r\n}\r\n");
  const TRun run = Console({"compile-sieve", temp / "a.sieve"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "00011002010000000404\n");
  EXPECT_EQ(run.err, "");
}

TEST(CompileSieveCommand, WritesTheRawCodeToAFile) {
  TempFolder temp;
  WriteFile(temp / "a.sieve", "keep;");
  // With "-o" the raw bytes go to the named file instead, so standard output stays empty.
  const TRun run = Console({"compile-sieve", temp / "a.sieve", "-o", temp / "a.bin"});
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // The length 4 is given explicitly because the expected bytes begin with a zero byte, which
  // would end a plain C string at once.
  EXPECT_EQ(ReadFile(temp / "a.bin"), std::string("\x00\x01\x08\x04", 4));
}

TEST(CompileSieveCommand, ReportsACompileErrorWithItsPosition) {
  TempFolder temp;
  WriteFile(temp / "a.sieve", "keep;\r\nfileinto \"x\";\r\n");
  const TRun run = Console({"compile-sieve", temp / "a.sieve", "-o", temp / "a.bin"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "2:9 You must declare \"fileinto\" extension\n");
  // A failed compile must leave no output file behind, not even an empty one.
  EXPECT_FALSE(quillon::testing::Exists(temp / "a.bin"));
}

TEST(CompileSieveCommand, RefusesBadUsageAndMissingFiles) {
  TempFolder temp;
  WriteFile(temp / "a.sieve", "keep;");
  // The cases are no file at all, "-o" with no value, a second file, and an unknown option. Each
  // must exit with status 2 and print the usage line.
  const std::vector<std::vector<std::string>> usages = {
      {"compile-sieve"},
      {"compile-sieve", temp / "a.sieve", "-o"},
      {"compile-sieve", temp / "a.sieve", temp / "b.sieve"},
      {"compile-sieve", "-x", temp / "a.sieve"},
  };
  for (const std::vector<std::string>& args : usages) {
    const TRun run = Console(args);
    EXPECT_EQ(run.code, 2) << args.size();
    EXPECT_NE(run.err.find("usage: tellwinctl compile-sieve FILE [-o OUT]"), std::string::npos);
  }
  // A file that does not exist is not a usage error: it gives status 1, and the message names the
  // file.
  const TRun missing = Console({"compile-sieve", temp / "none.sieve"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("none.sieve"), std::string::npos);
}

}  // namespace
}  // namespace quillon::tellwinctl

/*
 * Tests the temporary file stream and the file helpers beside it. CreateTmpStream names its file
 * with the first number whose file does not yet exist in the folder. The file is deleted when the
 * stream is destroyed unless SetKeep(true) was called, and a missing folder gives null. Without an
 * argument, CreateTmpStream uses the folder set by SetStreamFolder. TempFolder follows TMPDIR,
 * which ScopedEnv sets and restores around each case.
 */
#include "foundation/tmp_file_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "foundation/stream.h"
#include "testsupport/temp_folder.h"

namespace quillon {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::WriteFile;

// Sets an environment variable for the scope of a test.
class ScopedEnv {
 public:
  // The old value is copied into a std::string because the pointer returned by getenv may be
  // invalidated by the setenv or unsetenv that follows; a null value unsets the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object, as the string literals used
  // here do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(TmpFileStreamTest, TakesTheFirstFreeNumberAndDeletesItself) {
  quillon::testing::TempFolder dir;
  WriteFile(dir / "00000000.TMP", "taken");
  WriteFile(dir / "00000001.TMP", "taken");
  std::string name;
  {
    auto s = CreateTmpStream(dir.Path());
    ASSERT_NE(s, nullptr);
    name = s->FileName();
    EXPECT_EQ(name, dir / "00000002.TMP");
    EXPECT_TRUE(s->WriteLine("scratch"));
    s->SetPosition(0);
    char buf[7];
    EXPECT_EQ(s->Read(buf, 7), 7);
  }
  EXPECT_FALSE(Exists(name));
  EXPECT_EQ(ReadFile(dir / "00000000.TMP"), "taken") << "names that failed are not touched";
  EXPECT_EQ(ReadFile(dir / "00000001.TMP"), "taken");

  // Without the trailing "/" the name is the same; a kept file stays.
  std::string folder = dir.Path();
  // TempFolder paths end in "/", so this removes just that character.
  folder.pop_back();
  {
    auto s = CreateTmpStream(folder);
    ASSERT_NE(s, nullptr);
    // Number 2 is free again because the first stream deleted its file on destruction.
    EXPECT_EQ(s->FileName(), dir / "00000002.TMP");
    s->SetKeep(true);
  }
  EXPECT_TRUE(Exists(dir / "00000002.TMP"));
}

TEST(TmpFileStreamTest, MissingFolderGivesNothing) {
  quillon::testing::TempFolder dir;
  EXPECT_EQ(CreateTmpStream(dir / "missing/"), nullptr);
}

TEST(TmpFileStreamTest, StreamFolderSettingIsUsed) {
  quillon::testing::TempFolder dir;
  SetStreamFolder(dir.Path());
  auto s = CreateTmpStream();
  // Resets the setting before the assertions, so a failure below does not leave later tests
  // writing into this test's folder.
  SetStreamFolder(TempFolder());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->FileName(), dir / "00000000.TMP");
}

TEST(TempFolderTest, SystemFolderOrCurrentFolder) {
  quillon::testing::TempFolder dir;
  std::string current = std::filesystem::current_path().string() + "/";
  std::string without_slash = dir.Path().substr(0, dir.Path().size() - 1);
  // A usable TMPDIR comes back with one trailing "/" and with "./" segments dropped. A missing
  // folder, or an overlong path, falls back to the current folder with a "/" added.
  struct Case {
    std::optional<std::string> tmpdir;
    std::string expected;
  } cases[] = {
      {dir.Path(), dir.Path()},
      {without_slash, dir.Path()},
      {without_slash + "/./", dir.Path()},
      {dir / "missing", current},
      {"/" + std::string(300, 'x'), current},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tmpdir.value_or("(unset)"));
    ScopedEnv env("TMPDIR", c.tmpdir ? c.tmpdir->c_str() : nullptr);
    EXPECT_EQ(TempFolder(), c.expected);
  }
}

TEST(TempFolderTest, TempFileNameCreatesAUniqueFile) {
  quillon::testing::TempFolder dir;
  ScopedEnv env("TMPDIR", dir.Path().c_str());
  std::string a = TempFileName();
  std::string b = TempFileName();
  EXPECT_NE(a, b);
  for (const std::string& name : {a, b}) {
    // Both names sit directly in TMPDIR and start with "qui", and both files already exist with a
    // size of 0.
    EXPECT_EQ(name.rfind(dir.Path() + "qui", 0), 0u) << name;
    EXPECT_EQ(FileSizeByName(name), 0);
  }
}

TEST(FileHelpersTest, FileSizeByName) {
  quillon::testing::TempFolder dir;
  WriteFile(dir / "five", "12345");
  EXPECT_EQ(FileSizeByName(dir / "five"), 5);
  EXPECT_EQ(FileSizeByName(dir / "missing"), -1);
  // A directory gives -1, like a missing file.
  EXPECT_EQ(FileSizeByName(dir.Path()), -1);
}

TEST(FileHelpersTest, LoadLinesReadsTheNextCountBytes) {
  TMemoryStream m;
  m.Write("one\r\ntwo\r\nthree", 15);
  m.SetPosition(0);
  std::vector<std::string> lines = {"stale"};
  // With a count, only the next 10 bytes, "one\r\ntwo\r\n", are read, and the old content of the
  // vector is replaced rather than appended to.
  ASSERT_TRUE(LoadLines(m, lines, 10));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
  m.SetPosition(5);
  // Without a count, the read runs from the position to the end, so starting at 5 gives the last
  // two lines.
  ASSERT_TRUE(LoadLines(m, lines));
  EXPECT_EQ(lines, (std::vector<std::string>{"two", "three"}));
}

}  // namespace
}  // namespace quillon

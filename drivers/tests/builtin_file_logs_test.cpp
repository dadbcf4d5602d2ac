/*
 * Tests the file-log set, which lists the log files of the server's Logs folder as read-only
 * records. It checks which names count as logs, how a log's content is read in pieces through a
 * field position, that lookups cannot reach files outside the folder, and that changes are
 * refused.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "drivers/tests/builtin_test_support.h"

#include "builtin_file_logs.h"

namespace quillon::testing {
namespace {

class FileLogsTest : public BuiltinDriverTest {
 protected:
  // Runs before SetUp, so the Logs folder exists when the set is opened.
  FileLogsTest() { std::filesystem::create_directories(LogPath("")); }
  void SetUp() override { logs_ = Open(kFileLogs); }
  void TearDown() override { ops_.FreeHandle(logs_); }

  std::string LogPath(const std::string& name) const { return Path("Logs/" + name); }

  QHandle logs_ = 0;
};

TEST_F(FileLogsTest, FolderWithoutLogFilesIsEmpty) {
  // None of these is a log: one lacks the .log ending, one is a bare "log", and one is a
  // directory.
  WriteFile(LogPath("notes.txt"), "x");
  WriteFile(LogPath("log"), "x");
  std::filesystem::create_directory(LogPath("folder.log"));
  EXPECT_EQ(ops_.GetRecordCount(logs_), 0);
  EXPECT_EQ(ops_.NextRecord(logs_, 0), 0);
  EXPECT_EQ(ops_.GetDataSetUID(logs_), nullptr);
  EXPECT_EQ(ops_.GetDataSetType(logs_), kFileLogs);
}

TEST_F(FileLogsTest, ListsTheLogFiles) {
  WriteFile(LogPath("smtp.log"), "a");
  // The ending matches without case and hidden names are listed too; the sort keeps the test off
  // Walk's order.
  WriteFile(LogPath("POP3.LOG"), "b");
  WriteFile(LogPath(".hidden.log"), "c");
  WriteFile(LogPath("other.txt"), "d");
  EXPECT_EQ(ops_.GetRecordCount(logs_), 3);
  std::vector<std::string> names = Walk(logs_);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.log", "POP3.LOG", "smtp.log"}));
}

TEST_F(FileLogsTest, ContentIsReadFromThePosition) {
  WriteFile(LogPath("smtp.log"), "0123456789");
  const QHandle log = Find(logs_, "smtp.log");
  ASSERT_NE(log, 0);
  EXPECT_EQ(Text(log, 1), "smtp.log");
  // Field 1 is the name, 8 bytes for smtp.log, while the content tag reports the file's size, 10.
  EXPECT_EQ(ops_.GetFieldLength(log, 1), 8);
  EXPECT_EQ(ops_.GetFieldLength(log, kFileLogContentTag), 10);
  // The block carries a stub whose first word is the length.
  const uint8_t* stub = ops_.GetField(log, kFileLogContentTag);
  ASSERT_NE(stub, nullptr);
  EXPECT_EQ(LoadLe32(stub), 8u);
  EXPECT_EQ(LoadLe32(stub + 4), 10u);
  // Field 3 must lie within 60 seconds of the current time.
  const int32_t written = CountedToInt(ops_.GetField(log, 3));
  EXPECT_LE(std::abs(written - static_cast<int32_t>(std::time(nullptr))), 60);

  char buffer[16] = {};
  EXPECT_EQ(ops_.GetFieldPosition(log, kFileLogContentTag), 0);
  EXPECT_EQ(ops_.ReadFieldData(log, kFileLogContentTag, 4, buffer), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(ops_.GetFieldPosition(log, kFileLogContentTag), 4);
  ops_.SetFieldPosition(log, kFileLogContentTag, 7);
  EXPECT_EQ(ops_.GetFieldPosition(log, kFileLogContentTag), 7);
  // From position 7 only 3 of the 10 bytes remain, so a 16-byte read gives 3 and the next read
  // gives 0.
  EXPECT_EQ(ops_.ReadFieldData(log, kFileLogContentTag, 16, buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(ops_.ReadFieldData(log, kFileLogContentTag, 16, buffer), 0);
  // Other tags are no large fields.
  EXPECT_EQ(ops_.ReadFieldData(log, 1, 4, buffer), 0);
  EXPECT_EQ(ops_.GetFieldPosition(log, 1), -1);
  ops_.FreeHandle(log);
}

TEST_F(FileLogsTest, NamesNeverLeaveTheLogFolder) {
  WriteFile(Path("secret.log"), "outside");
  std::filesystem::create_directory(LogPath("sub"));
  WriteFile(LogPath("sub/inner.log"), "deeper");
  std::filesystem::create_symlink(Path("secret.log"), LogPath("link.log"));
  // The last name is 26 bytes long with a NUL after smtp.log; counting the bytes keeps the path
  // part after the NUL in the key.
  for (const std::string& name :
       std::vector<std::string>{"../secret.log", "sub/inner.log", "..", ".", "", Path("secret.log"),
                                "link.log", std::string("smtp.log\0/../../secret.log", 26)}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Find(logs_, name), 0);
  }
  // The subfolder and the link to a file outside the folder are not listed either.
  EXPECT_EQ(ops_.GetRecordCount(logs_), 0);
}

TEST_F(FileLogsTest, ChangesAreNotSupported) {
  WriteFile(LogPath("smtp.log"), "a");
  const auto block = Block({{1, "new.log"}});
  // Starts non-zero to show that a refused insert clears the out handle.
  QHandle record = 5;
  EXPECT_EQ(ops_.InsertRecord(logs_, block.data(), &record), -1);
  EXPECT_EQ(record, 0);
  EXPECT_EQ(ops_.UpdateRecord(logs_, block.data(), StrToCounted("smtp.log").data()), -1);
  EXPECT_EQ(ops_.DeleteRecord(logs_, StrToCounted("smtp.log").data()), 0);
  EXPECT_TRUE(std::filesystem::exists(LogPath("smtp.log")));
}

}  // namespace
}  // namespace quillon::testing

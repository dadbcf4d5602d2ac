/*
 * Tests the global-administrator set over the GlobalAdmins file, which holds one "name password"
 * line per administrator, each ended by CRLF. The tests cover reading a missing file,
 * case-insensitive names, updates and refused inserts. They also check that changes need a write
 * operation and that two processes writing in turn keep every line. The Read and Write helpers
 * wrap each body in the begin and end calls the set needs before it reads or changes the file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "drivers/tests/builtin_test_support.h"
#include "foundation/password_encoding.h"
#include "testsupport/child_process.h"

namespace quillon::testing {
namespace {

class GlobalAdminsTest : public BuiltinDriverTest {
 protected:
  void SetUp() override { admins_ = Open(kGlobalAdmins); }
  void TearDown() override { ops_.FreeHandle(admins_); }

  std::string FilePath() const { return Path("GlobalAdmins"); }

  template <typename Body>
  void Write(Body body) {
    ops_.OnBeginWrite(admins_);
    body();
    ops_.OnEndWrite(admins_);
  }
  template <typename Body>
  void Read(Body body) {
    ops_.OnBeginRead(admins_);
    body();
    ops_.OnEndRead(admins_);
  }

  QHandle admins_ = 0;
};

TEST_F(GlobalAdminsTest, MissingFileReadsAsNoneAndTheFirstWriteCreatesIt) {
  Read([&] {
    EXPECT_EQ(ops_.GetRecordCount(admins_), 0);
    EXPECT_EQ(ops_.NextRecord(admins_, 0), 0);
  });
  // Reading alone does not create the file.
  EXPECT_FALSE(std::filesystem::exists(FilePath()));

  Write([&] { EXPECT_EQ(Insert(admins_, Block({{1, "root"}, {2, "Pw1"}})), 0); });
  EXPECT_EQ(ReadFile(FilePath()), "root Pw1\r\n");
  struct stat st {};
  ASSERT_EQ(stat(FilePath().c_str(), &st), 0);
  // Only the owner can read and write the new file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The set's identifier is upper-case.
  EXPECT_EQ(CountedToStr(ops_.GetDataSetUID(admins_)), "$INTERNAL$\\GLOBALADMINS");
}

TEST_F(GlobalAdminsTest, NamesCompareWithoutCase) {
  // "ren\xE9" is "rené" in the system code page (windows-1252).
  WriteFile(FilePath(), "postmaster A\r\nroot B\r\nren\xE9 C\r\n");
  Read([&] {
    const struct {
      const char* key;
      const char* name;
      const char* password;
    } cases[] = {
        {"root", "root", "B"},
        {"ROOT", "root", "B"},
        {"rOoT", "root", "B"},
        {"REN\xC9", "ren\xE9", "C"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.key);
      const QHandle found = Find(admins_, c.key);
      EXPECT_EQ(Text(found, 1), c.name);
      EXPECT_EQ(Text(found, 2), c.password);
      ops_.FreeHandle(found);
    }
    // A prefix of a name is no match.
    EXPECT_EQ(Find(admins_, "roo"), 0);
    // Walk follows the file's line order and gives each name as written.
    EXPECT_EQ(Walk(admins_), (std::vector<std::string>{"postmaster", "root", "ren\xE9"}));

    const std::vector<uint8_t> item = StrToItem(1, "ROOT");
    EXPECT_EQ(ops_.CountByValue(admins_, item.data(), 0), 1);
    // The match flag asks for the exact case.
    EXPECT_EQ(ops_.CountByValue(admins_, item.data(), -1), 0);
    // Only names are counted: root's password is B, yet tag 2 with B gives 0.
    EXPECT_EQ(ops_.CountByValue(admins_, StrToItem(2, "B").data(), 0), 0);
  });
}

TEST_F(GlobalAdminsTest, UpdateKeepsWhatTheChangesLack) {
  WriteFile(FilePath(), "alice A1\r\nbob B1\r\n");
  Write([&] {
    const auto key = StrToCounted("ALICE");
    // Each update changes only the fields its block carries. The first sets the password and keeps
    // the name; the second renames alice to carol and keeps A2.
    EXPECT_EQ(ops_.UpdateRecord(admins_, Block({{2, "A2"}}).data(), key.data()), 0);
    EXPECT_EQ(ops_.UpdateRecord(admins_, Block({{1, "carol"}}).data(), key.data()), 0);
    EXPECT_EQ(ops_.UpdateRecord(admins_, Block({{2, "X"}}).data(), StrToCounted("dave").data()),
              -1);
    // Renaming onto another administrator would leave two lines of one name.
    EXPECT_EQ(ops_.UpdateRecord(admins_, Block({{1, "BOB"}}).data(), StrToCounted("carol").data()),
              -1);
  });
  // The renamed line keeps its place before bob's.
  EXPECT_EQ(ReadFile(FilePath()), "carol A2\r\nbob B1\r\n");
}

TEST_F(GlobalAdminsTest, PasswordIsStoredInTheScrambledForm) {
  const std::string scrambled = ScramblePassword("s3cret pass");
  Write([&] { EXPECT_EQ(Insert(admins_, Block({{1, "root"}, {2, scrambled}})), 0); });
  const std::string file = ReadFile(FilePath());
  // The file holds exactly the field passed, so the clear text never appears in it.
  EXPECT_EQ(file, "root " + scrambled + "\r\n");
  EXPECT_EQ(file.find("s3cret"), std::string::npos);
  Read([&] {
    const QHandle found = Find(admins_, "root");
    EXPECT_EQ(UnscramblePassword(Text(found, 2)), "s3cret pass");
    ops_.FreeHandle(found);
  });
}

// Each of these would break the file's lines or leave two administrators of one name.
TEST_F(GlobalAdminsTest, RefusedInsertsChangeNothing) {
  WriteFile(FilePath(), "root A\r\n");
  const struct {
    const char* what;
    std::vector<uint8_t> block;
  } cases[] = {
      {"no tag 1", Block({{2, "A"}})},
      {"empty name", Block({{1, ""}, {2, "A"}})},
      {"same name in another case", Block({{1, "ROOT"}, {2, "B"}})},
      {"line break in the name", Block({{1, "x\r\nevil"}, {2, "A"}})},
      {"line break in the password", Block({{1, "x"}, {2, "A\r\nevil B"}})},
      {"blank in the password", Block({{1, "x"}, {2, "A B"}})},
  };
  Write([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ(Insert(admins_, c.block), -1);
    }
    EXPECT_EQ(ops_.GetRecordCount(admins_), 1);
    // Deleting an unknown name reports false.
    EXPECT_FALSE(Delete(admins_, "nobody"));
  });
  EXPECT_EQ(ReadFile(FilePath()), "root A\r\n");
}

TEST_F(GlobalAdminsTest, DeleteRemovesTheLine) {
  WriteFile(FilePath(), "a 1\r\nb 2\r\nc 3\r\n");
  // Names match without case, so B removes b's line and the other lines keep their order.
  Write([&] { EXPECT_TRUE(Delete(admins_, "B")); });
  EXPECT_EQ(ReadFile(FilePath()), "a 1\r\nc 3\r\n");
}

TEST_F(GlobalAdminsTest, ChangesNeedAWriteOperation) {
  WriteFile(FilePath(), "a 1\r\n");
  // Outside an operation the set has nothing loaded, so it counts 0 although the file has a line.
  EXPECT_EQ(ops_.GetRecordCount(admins_), 0);
  EXPECT_EQ(Insert(admins_, Block({{1, "b"}, {2, "2"}})), -1);
  Read([&] {
    EXPECT_EQ(Insert(admins_, Block({{1, "b"}, {2, "2"}})), -1);
    EXPECT_FALSE(Delete(admins_, "a"));
  });
  // A read nested in a write keeps the write's changes.
  Write([&] {
    EXPECT_EQ(Insert(admins_, Block({{1, "b"}, {2, "2"}})), 0);
    Read([&] { EXPECT_EQ(ops_.GetRecordCount(admins_), 2); });
  });
  EXPECT_EQ(ReadFile(FilePath()), "a 1\r\nb 2\r\n");
}

// Two processes adding administrators one at a time lose none of each other's lines.
TEST_F(GlobalAdminsTest, ProcessesAreSerialisedByTheMutex) {
  constexpr int kRounds = 15;
  // Each side opens its own handle and counts the inserts that did not return 0.
  const auto add_all = [this](const std::string& prefix) {
    const QHandle admins = Open(kGlobalAdmins);
    int failures = 0;
    for (int i = 0; i < kRounds; ++i) {
      ops_.OnBeginWrite(admins);
      // The pause between reading and writing the file makes an unguarded overlap likely.
      ops_.GetRecordCount(admins);
      usleep(2000);
      failures += Insert(admins, Block({{1, prefix + std::to_string(i)}, {2, "P"}})) != 0;
      ops_.OnEndWrite(admins);
    }
    ops_.FreeHandle(admins);
    return failures;
  };
  // Spawn runs add_all in a child process, and the child's failure count is expected back from
  // WaitFor as 0.
  const pid_t child = Spawn([&] { return add_all("child"); });
  EXPECT_EQ(add_all("parent"), 0);
  EXPECT_EQ(WaitFor(child), 0);

  Read([&] {
    // 15 rounds on each side make 30 lines only if no write overwrote the other side's.
    EXPECT_EQ(ops_.GetRecordCount(admins_), 2 * kRounds);
    for (int i = 0; i < kRounds; ++i) {
      for (const std::string prefix : {"parent", "child"}) {
        const QHandle found = Find(admins_, prefix + std::to_string(i));
        EXPECT_NE(found, 0) << prefix << i;
        ops_.FreeHandle(found);
      }
    }
  });
}

}  // namespace
}  // namespace quillon::testing

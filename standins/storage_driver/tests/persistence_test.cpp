// What the database keeps: data across restarts and crashes, write operations as transactions,
// change stamps, the damage check and repair, and the option file.
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "standins/storage_driver/tests/driver_fixture.h"

namespace quillon::sqldrv::testing {
namespace {

TEST_F(DriverTest, DataSurvivesARestart) {
  QHandle domains = Open(kDomains);
  Insert(domains, Block().Str(1, "kept.test").Str(2, "shown").Build());
  QHandle users = Open(kUsers, "DOMAIN-9");
  QHandle user = Insert(users, Block().Str(1, "ann").Build());
  WriteLarge(user, 21, std::string(3000, 's'));
  std::string uid = CountedToStr(ops().GetDataSetUID(users));
  uint64_t stamp = Stamp(users);
  std::string key = CountedToStr(ops().GetNewKey(kUsers, nullptr));

  Restart();
  domains = Open(kDomains);
  EXPECT_EQ(Text(Find(domains, CountedText("KEPT.test")), 2), "shown");
  users = Open(kUsers, "DOMAIN-9");
  EXPECT_EQ(CountedToStr(ops().GetDataSetUID(users)), uid);
  EXPECT_EQ(Stamp(users), stamp);
  EXPECT_EQ(ReadLarge(Find(users, CountedText("ann")), 21, 1000), std::string(3000, 's'));
  EXPECT_NE(CountedToStr(ops().GetNewKey(kUsers, nullptr)), key) << "keys are not handed out twice";
}

TEST_F(DriverTest, AWriteOperationIsOneTransaction) {
  QHandle domains = Open(kDomains);
  QHandle other = Open(kGroups);
  ops().OnBeginWrite(domains);
  ops().OnBeginWrite(other);  // nested levels of other sets share the transaction
  Insert(domains, Block().Str(1, "a.test").Build());
  ops().OnEndWrite(other);
  Insert(domains, Block().Str(1, "b.test").Build());
  // Refused changes inside the operation do not undo the others.
  QHandle out = 0;
  EXPECT_NE(ops().InsertRecord(domains, Block().Str(1, "a.test").Build().data(), &out), 0);
  ops().OnEndWrite(domains);
  ops().OnEndWrite(domains);  // one too many: ignored
  Restart();
  EXPECT_EQ(Names(Open(kDomains), 1), (std::vector<std::string>{"a.test", "b.test"}));

  // A handle freed inside its write operation ends the operation.
  QHandle left_open = Open(kDomains);
  ops().OnBeginWrite(left_open);
  Insert(left_open, Block().Str(1, "c.test").Build());
  ops().FreeHandle(left_open);
  Restart();
  EXPECT_EQ(ops().GetRecordCount(Open(kDomains)), 3);
}

// A process that dies inside a write operation loses that operation and nothing before it.
TEST_F(DriverTest, ACrashLosesOnlyTheOpenWrite) {
  ops().Finalize();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!Start()) _exit(2);
    QHandle domains = Open(kDomains);
    QHandle out = 0;
    std::vector<uint8_t> committed = Block().Str(1, "committed.test").Build();
    std::vector<uint8_t> lost = Block().Str(1, "lost.test").Build();
    if (ops().InsertRecord(domains, committed.data(), &out) != 0) _exit(3);
    ops().OnBeginWrite(domains);
    if (ops().InsertRecord(domains, lost.data(), &out) != 0) _exit(4);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  ASSERT_TRUE(Start());
  EXPECT_EQ(Names(Open(kDomains), 1), std::vector<std::string>{"committed.test"});
}

TEST_F(DriverTest, StampsRiseWithEveryChangeOfTheirSet) {
  QHandle domains = Open(kDomains);
  QHandle groups = Open(kGroups);
  uint64_t groups_stamp = Stamp(groups);
  std::vector<uint64_t> stamps{Stamp(domains)};
  auto changed = [&] {
    stamps.push_back(Stamp(domains));
    EXPECT_GT(stamps.back(), stamps[stamps.size() - 2]);
  };
  QHandle record = Insert(domains, Block().Str(1, "a.test").Build());
  changed();
  ops().UpdateRecord(domains, Block().Str(2, "x").Build().data(), CountedText("a.test").data());
  changed();
  WriteLarge(record, 9, "aliases");
  changed();
  ops().DeleteRecord(domains, CountedText("a.test").data());
  changed();
  ops().ClearDataSet(domains);
  changed();

  // Reading changes nothing, and other sets keep their stamps.
  ops().OnBeginRead(domains);
  ops().GetRecordCount(domains);
  ops().NextRecord(domains, 0);
  ops().OnEndRead(domains);
  EXPECT_EQ(Stamp(domains), stamps.back());
  EXPECT_EQ(Stamp(groups), groups_stamp);
  EXPECT_NE(groups_stamp, 0u) << "0 would read as 'changed' to the console";
  // A record handle names its set's stamp too.
  QHandle again = Insert(domains, Block().Str(1, "b.test").Build());
  EXPECT_EQ(Stamp(again), Stamp(domains));
}

TEST_F(DriverTest, SoundDatabaseIsNotDamaged) {
  QHandle domains = Open(kDomains);
  Insert(domains, Block().Str(1, "a.test").Build());
  EXPECT_EQ(ops().DoSpecial(domains, kSpecialIsCorrupted, 0), 0);
  EXPECT_EQ(ops().DoSpecial(domains, kSpecialIsCorrupted, 0), 0);
  EXPECT_NE(ops().DoSpecial(domains, kSpecialRepair, 0), 0);
  ops().OnBeginWrite(domains);
  EXPECT_NE(ops().DoSpecial(domains, kSpecialRepair, 0), 0) << "repair inside a write operation";
  ops().OnEndWrite(domains);
  EXPECT_EQ(ops().DoSpecial(domains, 99, 0), 0);
  EXPECT_EQ(Names(domains, 1), std::vector<std::string>{"a.test"});
}

TEST_F(DriverTest, DamagedFileIsReported) {
  StoreManyUsersAndStop();

  // Overwrite the later half of the file, where the users' record pages lie; the first pages
  // (schema and data sets) stay readable.
  auto size = std::filesystem::file_size(DatabasePath());
  ASSERT_GT(size, 65536u);
  {
    std::fstream file(DatabasePath(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(size / 2 / 4096 * 4096));
    std::string garbage(size - size / 2 / 4096 * 4096, '\x5A');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  ASSERT_TRUE(Start());
  QHandle users = Open(kUsers, "DOMAIN-1");
  ASSERT_NE(users, 0);
  EXPECT_NE(ops().DoSpecial(users, kSpecialIsCorrupted, 0), 0);
  EXPECT_TRUE(Logged("the database is damaged"));
  // Reading what is left fails with a report, not a crash.
  EXPECT_EQ(ops().GetRecordHandle(users, CountedText("user399").data()), 0);
  EXPECT_EQ(ops().DoSpecial(users, kSpecialRepair, 0), 0);
}

// A store with damaged pages is never read as a shorter one: the operation that meets the damage
// reports its failure, and the damage check says "damaged", whichever of them comes first.
TEST_F(DriverTest, ADamagedStoreIsReportedByWhatReadsIt) {
  StoreManyUsersAndStop();
  // A few pages among the users' records zeroed; the first pages (schema and data sets) stay.
  const auto pages = std::filesystem::file_size(DatabasePath()) / 4096;
  {
    std::fstream file(DatabasePath(), std::ios::in | std::ios::out | std::ios::binary);
    const std::string zeros(4096, '\0');
    for (const auto page : {pages / 3, pages / 2, pages * 2 / 3}) {
      file.seekp(static_cast<std::streamoff>(page * 4096));
      file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
  }

  const struct {
    const char* name;
    std::function<void(QHandle users)> read;
    const char* logged;
  } cases[] = {
      {"walk", [this](QHandle set) { EXPECT_LT(Names(set, 1).size(), 400u); },
       "NextRecord failed: the database could not be used: database disk image is malformed"},
      {"damage check first", [](QHandle) {}, "the database is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ops().Finalize();
    LogLines().clear();
    ASSERT_TRUE(Start());
    const QHandle users = Open(kUsers, "DOMAIN-1");
    ASSERT_NE(users, 0);
    c.read(users);
    EXPECT_NE(ops().DoSpecial(users, kSpecialIsCorrupted, 0), 0);
    EXPECT_TRUE(Logged(c.logged));
  }
}

uint32_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The records hold passwords in a form that can be turned back.
TEST_F(DriverTest, ANewDatabaseIsForItsOwnerOnly) {
  QHandle domains = Open(kDomains);
  ops().OnBeginWrite(domains);
  Insert(domains, Block().Str(1, "a.test").Build());
  ops().OnEndWrite(domains);
  for (const std::string& path : {DatabasePath(), DatabasePath() + "-wal", DatabasePath() + "-shm"})
    EXPECT_EQ(ModeOf(path), 0600u) << path;

  // A database that exists keeps the mode it was given.
  ops().Finalize();
  ASSERT_EQ(::chmod(DatabasePath().c_str(), 0640), 0);
  ASSERT_TRUE(Start());
  Insert(Open(kDomains), Block().Str(1, "b.test").Build());
  EXPECT_EQ(ModeOf(DatabasePath()), 0640u);
}

TEST_F(DriverTest, ForeignFilesAreRefused) {
  ops().Finalize();
  quillon::testing::WriteFile(DatabasePath(), std::string(8192, 'x'));
  EXPECT_FALSE(Start());
  EXPECT_TRUE(Logged("can't open the database"));

  // A database of a later layout is left alone.
  std::filesystem::remove(DatabasePath());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(DatabasePath().c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  LogLines().clear();
  EXPECT_FALSE(Start());
  EXPECT_TRUE(Logged("newer than this driver's"));
}

TEST_F(DriverTest, OptionFileNamesTheDatabase) {
  ops().Finalize();
  // Windows-style relative path, resolved against the option file's folder. A folder that is not
  // there is refused, not made: an empty store in its place would pass for a store without
  // records.
  quillon::testing::WriteFile(IniPath(),
                              "[Store]\nDatabase=.\\Data\\Main.db\nJournalMode=delete\n");
  EXPECT_FALSE(Start());
  EXPECT_TRUE(Logged("the folder '" + folder_.Path() + "Data' of the database does not exist"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "Data"));
  std::filesystem::create_directory(folder_ / "Data");
  ASSERT_TRUE(Start());
  Insert(Open(kDomains), Block().Str(1, "a.test").Build());
  EXPECT_TRUE(std::filesystem::exists(folder_ / "Data/Main.db"));
  ops().Finalize();
  // A missing option file gives the defaults beside where it would be.
  std::filesystem::remove(IniPath());
  ASSERT_TRUE(Start());
  Insert(Open(kDomains), Block().Str(1, "b.test").Build());
  EXPECT_TRUE(std::filesystem::exists(folder_ / "SqlDrv.db"));
  // An unknown journal mode is reported and replaced.
  ops().Finalize();
  quillon::testing::WriteFile(IniPath(), "[Store]\nJournalMode=sideways\n");
  EXPECT_TRUE(Start());
  EXPECT_TRUE(Logged("unknown journal mode 'SIDEWAYS'"));
}

}  // namespace
}  // namespace quillon::sqldrv::testing

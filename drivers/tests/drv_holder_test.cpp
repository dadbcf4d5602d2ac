/*
 * Tests of TDrvHolder, which calls a driver's operation table either loaded from a library or
 * bound directly with BindOperations. The tests check that a missing operation or a driver
 * exception gives a neutral result without a crash, and that begin and end calls read the change
 * stamp through DoSpecial 4 in a set order. They also check how EnumRecords frees handles when a
 * walk stops or fails, and that names are cut to 255 characters. The last test covers the per-type
 * locks and synchronisation lists.
 */
#include "drivers/drv_holder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/counted_value.h"
#include "foundation/guid.h"
#include "testsupport/fake_driver_control.h"

namespace quillon {
namespace {

using testing::FakeDriverControl;
using testing::HookCapture;

const TGuid kGuid{{1, 2, 3}};

// A block holding the items (tag 1 = name).
std::vector<uint8_t> NameBlock(const std::string& name) {
  // The first four bytes hold the byte size of the items after them, copied in the machine's byte
  // order.
  std::vector<uint8_t> item = StrToItem(1, name);
  std::vector<uint8_t> block(4);
  uint32_t size = static_cast<uint32_t>(item.size());
  std::memcpy(block.data(), &size, 4);
  block.insert(block.end(), item.begin(), item.end());
  return block;
}

class HolderTest : public ::testing::Test {
 protected:
  // Built before each test, so FinalizeCount and LastIniFile report only the calls made by that
  // test.
  FakeDriverControl fake_{QUILLON_FAKE_DRIVER};
  HookCapture hooks_;
};

TEST_F(HolderTest, LoadBindsTheExportsAndUnloadFinalizes) {
  {
    TDrvHolder holder("Fake", kGuid);
    EXPECT_FALSE(holder.Loaded());
    ASSERT_TRUE(holder.Load(QUILLON_FAKE_DRIVER));
    EXPECT_TRUE(holder.Loaded());
    EXPECT_EQ(FirstMissingOperation(holder.Operations()), nullptr);
    // The fake's Initialize receives the ini path unchanged and returns -1.
    EXPECT_EQ(holder.Initialize(nullptr, "/x/fake.ini"), -1);
    EXPECT_EQ(fake_.LastIniFile(), "/x/fake.ini");

    // Loading again finalizes the library loaded before.
    ASSERT_TRUE(holder.Load(QUILLON_FAKE_DRIVER));
    EXPECT_EQ(fake_.FinalizeCount(), 1);
    holder.Unload();
    EXPECT_FALSE(holder.Loaded());
    EXPECT_EQ(fake_.FinalizeCount(), 2);
    // A second Unload finds nothing loaded and does not finalize again.
    holder.Unload();
    EXPECT_EQ(fake_.FinalizeCount(), 2);
    ASSERT_TRUE(holder.Load(QUILLON_FAKE_DRIVER));
  }
  // Destruction unloads.
  EXPECT_EQ(fake_.FinalizeCount(), 3);
}

TEST_F(HolderTest, AMissingLibraryDoesNotLoad) {
  TDrvHolder holder("Nowhere", kGuid);
  EXPECT_FALSE(holder.Load("/nonexistent/libnothing.so"));
  EXPECT_FALSE(holder.Loaded());
  EXPECT_FALSE(holder.LoadError().empty());
  EXPECT_EQ(holder.GetDataSetHandle(1, nullptr, nullptr), 0);
}

TEST_F(HolderTest, MissingOperationsGiveNeutralResultsWithoutACall) {
  TDrvHolder holder("Empty", kGuid);
  // An empty table still counts as loaded, so every call below reaches the missing-operation path.
  holder.BindOperations(TDriverOps{});
  EXPECT_TRUE(holder.Loaded());
  QHandle out = 123;
  uint8_t buffer[4];
  int64_t stamp = 99;
  EXPECT_EQ(holder.Initialize(nullptr, nullptr), 0);
  EXPECT_EQ(holder.GetDataSetHandle(1, nullptr, nullptr), 0);
  EXPECT_EQ(holder.GetDataSetUID(1), nullptr);
  EXPECT_EQ(holder.GetField(1, 1), nullptr);
  EXPECT_EQ(holder.ReadFieldData(1, 1, 4, buffer), 0);
  // 0 would be success here.
  EXPECT_EQ(holder.InsertRecord(1, nullptr, &out), -1);
  // The output handle is cleared to 0 even though no driver call was made.
  EXPECT_EQ(out, 0);
  EXPECT_EQ(holder.UpdateRecord(1, nullptr, nullptr), -1);
  EXPECT_EQ(holder.DeleteRecord(1, nullptr), 0);
  EXPECT_EQ(holder.GetNewKey(3, nullptr), nullptr);
  EXPECT_EQ(holder.DoSpecial(1, kSpecialIsCorrupted, 0), 0);
  holder.OnBeginRead(1, &stamp);
  EXPECT_EQ(stamp, 0);
  holder.FreeHandle(1);
  // The field reader of a driver without GetField is a stub.
  ASSERT_NE(holder.FieldReader(), nullptr);
  EXPECT_EQ(holder.FieldReader()(1, 1), nullptr);
  // Missing operations write no log lines.
  EXPECT_TRUE(hooks_.DriverLog().empty());
}

TEST_F(HolderTest, BoundOperationsAreCalledLikeExports) {
  // The counter is static because only a lambda with no captures converts to the plain function
  // pointer the table holds.
  static int calls = 0;
  TDriverOps ops;
  ops.GetRecordCount = [](QHandle data_set) -> int32_t {
    ++calls;
    return static_cast<int32_t>(data_set * 2);
  };
  TDrvHolder holder("Bound", kGuid);
  holder.BindOperations(ops);
  EXPECT_EQ(holder.GetRecordCount(21), 42);
  EXPECT_EQ(calls, 1);
}

TEST_F(HolderTest, StampsAreTakenAfterBeginningAndBeforeEnding) {
  TDrvHolder holder("Fake", kGuid);
  ASSERT_TRUE(holder.Load(QUILLON_FAKE_DRIVER));
  QHandle data_set = holder.GetDataSetHandle(kDomains, nullptr, nullptr);
  ASSERT_NE(data_set, 0);
  QHandle record = 0;
  std::vector<uint8_t> block = NameBlock("a.test");
  ASSERT_EQ(holder.InsertRecord(data_set, block.data(), &record), 0);
  holder.FreeHandle(record);
  // Clears the record of the setup calls, so each case below sees only the calls of its own
  // operation.
  fake_.TakeCalls();

  struct Case {
    void (TDrvHolder::*op)(QHandle, int64_t*);
    const char* with_stamp;
    const char* without_stamp;
  } cases[] = {
      {&TDrvHolder::OnBeginRead, "OnBeginRead\nDoSpecial 4\n", "OnBeginRead\n"},
      {&TDrvHolder::OnEndRead, "DoSpecial 4\nOnEndRead\n", "OnEndRead\n"},
      {&TDrvHolder::OnBeginWrite, "OnBeginWrite\nDoSpecial 4\n", "OnBeginWrite\n"},
      {&TDrvHolder::OnEndWrite, "DoSpecial 4\nOnEndWrite\n", "OnEndWrite\n"},
  };
  // Begin calls read the stamp with DoSpecial 4 after the driver call, and end calls read it
  // before. With a null stamp pointer, DoSpecial is not called at all.
  for (const Case& c : cases) {
    int64_t stamp = -1;
    (holder.*c.op)(data_set, &stamp);
    EXPECT_EQ(fake_.TakeCalls(), c.with_stamp);
    // The fake's stamp counts changes: the data set was created at 1 and changed once.
    EXPECT_EQ(stamp, 2);
    (holder.*c.op)(data_set, nullptr);
    EXPECT_EQ(fake_.TakeCalls(), c.without_stamp);
  }
  holder.FreeHandle(data_set);
  // Every handle opened by the fake has been freed.
  EXPECT_EQ(fake_.LiveHandles(), 0);
}

TEST_F(HolderTest, WithoutDoSpecialStampsStayZero) {
  FakeDriverControl fake(QUILLON_FAKE_DRIVER_NO_SPECIAL);
  TDrvHolder holder("NoSpecial", kGuid);
  ASSERT_TRUE(holder.Load(QUILLON_FAKE_DRIVER_NO_SPECIAL));
  EXPECT_EQ(holder.Operations().DoSpecial, nullptr);
  QHandle data_set = holder.GetDataSetHandle(kDomains, nullptr, nullptr);
  int64_t stamp = -1;
  holder.OnBeginWrite(data_set, &stamp);
  EXPECT_EQ(stamp, 0);
  holder.OnEndWrite(data_set, &stamp);
  EXPECT_EQ(stamp, 0);
  // Without DoSpecial, the special request falls back to 0 as well.
  EXPECT_EQ(holder.DoSpecial(data_set, kSpecialIsCorrupted, 0), 0);
  holder.FreeHandle(data_set);
}

TEST_F(HolderTest, AnExceptionInADriverBecomesTheNeutralResultAndALogLine) {
  FakeDriverControl fake(QUILLON_FAKE_DRIVER_THROWS);
  TDrvHolder holder("Thrower", kGuid);
  ASSERT_TRUE(holder.Load(QUILLON_FAKE_DRIVER_THROWS));
  QHandle data_set = holder.GetDataSetHandle(kDomains, nullptr, nullptr);
  ASSERT_NE(data_set, 0);
  // The exception inside GetRecordCount comes back as 0, and the driver log gets one line naming
  // the holder and the operation.
  EXPECT_EQ(holder.GetRecordCount(data_set), 0);
  // An update that failed must not read as the success result 0.
  EXPECT_EQ(holder.UpdateRecord(data_set, nullptr, nullptr), -1);
  // The stamp is still taken after a failed OnBeginRead.
  int64_t stamp = 0;
  // OnBeginRead threw, yet the stamp is still read afterwards and comes back as 1.
  holder.OnBeginRead(data_set, &stamp);
  EXPECT_EQ(stamp, 1);
  EXPECT_EQ(hooks_.DriverLog(),
            (std::vector<std::string>{"[Thrower] Unexpected exception in 'GetRecordCount'",
                                      "[Thrower] Unexpected exception in 'UpdateRecord'",
                                      "[Thrower] Unexpected exception in 'OnBeginRead'"}));
  holder.FreeHandle(data_set);
}

TEST_F(HolderTest, ExceptionsAreSwallowedEvenWithoutALogHook) {
  FakeDriverControl fake(QUILLON_FAKE_DRIVER_THROWS);
  // With no log hook installed, the exception must still be caught rather than escape.
  SetDriverLogHook(nullptr);
  TDrvHolder holder("Thrower", kGuid);
  ASSERT_TRUE(holder.Load(QUILLON_FAKE_DRIVER_THROWS));
  QHandle data_set = holder.GetDataSetHandle(kDomains, nullptr, nullptr);
  EXPECT_EQ(holder.GetRecordCount(data_set), 0);
  holder.FreeHandle(data_set);
}

// Each test starts from four records, "a" through "d", in the fake's Groups data set. Insert
// passes no output pointer, so no record handles stay open. TearDown confirms that the walk left
// no handle live.
class EnumRecordsTest : public HolderTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(holder_.Load(QUILLON_FAKE_DRIVER));
    data_set_ = holder_.GetDataSetHandle(kGroups, nullptr, nullptr);
    for (const char* name : {"a", "b", "c", "d"}) {
      std::vector<uint8_t> block = NameBlock(name);
      holder_.InsertRecord(data_set_, block.data(), nullptr);
    }
  }
  void TearDown() override {
    holder_.FreeHandle(data_set_);
    EXPECT_EQ(fake_.LiveHandles(), 0);
  }
  // Takes the handle and frees it, noting the name.
  bool Visit(QHandle record) {
    seen_ += CountedToStr(holder_.GetField(record, 1));
    holder_.FreeHandle(record);
    return true;
  }

  TDrvHolder holder_{"Fake", kGuid};
  QHandle data_set_ = 0;
  std::string seen_;
};

TEST_F(EnumRecordsTest, WalksEveryRecordInOrder) {
  EXPECT_TRUE(holder_.EnumRecords(data_set_, [&](QHandle r) { return Visit(r); }));
  EXPECT_EQ(seen_, "abcd");
}

TEST_F(EnumRecordsTest, StoppingFreesTheFollowingHandle) {
  // Returning false after the second record stops the walk, and EnumRecords reports false.
  EXPECT_FALSE(holder_.EnumRecords(data_set_, [&](QHandle r) {
    Visit(r);
    return seen_.size() < 2;
  }));
  EXPECT_EQ(seen_, "ab");
}

TEST_F(EnumRecordsTest, AnExceptionInTheCallbackIsReportedAndStopsTheWalk) {
  // The callback's exception goes to the error hook, not the driver log, and ends the walk with
  // false.
  EXPECT_FALSE(holder_.EnumRecords(data_set_, [&](QHandle r) -> bool {
    Visit(r);
    if (seen_ == "ab") throw std::runtime_error("callback failed");
    return true;
  }));
  EXPECT_EQ(hooks_.Errors(),
            std::vector<std::string>{"[Fake] Unexpected exception in 'TDrvHolder.EnumRecords'"});
}

// Running out of memory is no failure of the walk: it passes on, reported by no one here, and the
// following handle is still freed (TearDown counts the live handles).
TEST_F(EnumRecordsTest, OutOfMemoryInTheCallbackPassesOn) {
  EXPECT_THROW(holder_.EnumRecords(data_set_,
                                   [&](QHandle r) -> bool {
                                     Visit(r);
                                     if (seen_ == "ab") throw std::bad_alloc();
                                     return true;
                                   }),
               std::bad_alloc);
  EXPECT_TRUE(hooks_.Errors().empty());
}

TEST(DrvHolder, NamesAreCutAt255Characters) {
  TDrvHolder holder(std::string(300, 'n'), kGuid);
  // 300 characters go in and the first 255 are kept.
  EXPECT_EQ(holder.DriverName(), std::string(255, 'n'));
}

TEST(DrvHolder, EachTopLevelTypeHasItsOwnLockAndChildTypesTheirLists) {
  TDrvHolder holder("Locks", kGuid);
  // Each of these types must get its own lock, so no lock pointer may repeat across them. The
  // types in the next loop get no lock.
  const int32_t top_level[] = {1, 2, 6, 7, 8, 9, 10, 14, 15, 17, 18, 19, 20, 24, 26, 32};
  std::vector<TReadWriteLock*> seen;
  for (int32_t type : top_level) {
    TReadWriteLock* lock = holder.TypeLock(type);
    ASSERT_NE(lock, nullptr) << type;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), lock), 0) << type;
    seen.push_back(lock);
  }
  for (int32_t type : {0, 3, 4, 5, 11, 16, 27, 31, 33}) EXPECT_EQ(holder.TypeLock(type), nullptr);

  EXPECT_NE(holder.SynchroListFor(kUsers), nullptr);
  // Folders and messages get their own list classes, ACLs and users get separate lists, and
  // domains get none.
  EXPECT_NE(dynamic_cast<TFoldersSL*>(holder.SynchroListFor(kFolders)), nullptr);
  EXPECT_NE(dynamic_cast<TMessagesSL*>(holder.SynchroListFor(kMessages)), nullptr);
  EXPECT_NE(holder.SynchroListFor(kAcls), holder.SynchroListFor(kUsers));
  EXPECT_EQ(holder.SynchroListFor(kDomains), nullptr);
}

}  // namespace
}  // namespace quillon

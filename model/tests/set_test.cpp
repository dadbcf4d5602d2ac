/*
 * Tests set-level behaviour against the fake driver. They cover nested read and write levels and
 * which of them reach the driver, change stamps, detection and repair of corruption, reports when
 * a set dies with open levels, and one lock shared by all sets of a data set. They also cover name
 * lookups, walks and deletes, and user sets that share a lock per domain. A last test checks the
 * messages a link block sends to the server window in direct mode. The fixture stores three
 * domains under the default driver and then clears the call log.
 */
#include "model/custom_set.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "drivers/driver_hooks.h"
#include "drivers/shared_block.h"
#include "foundation/crc32.h"
#include "foundation/error.h"
#include "model/domain.h"
#include "model/group.h"
#include "model/schedule.h"
#include "model/tests/model_fixture.h"
#include "model/user.h"

namespace quillon {
namespace {

using testing::ModelTest;

class SetTest : public ModelTest {
 protected:
  void SetUp() override {
    domains_.reset(OpenDomains(drivers_));
    ASSERT_TRUE(domains_);
    for (const char* name : {"a.test", "b.test", "c.test"}) {
      ASSERT_TRUE(Store(*domains_, DomainBlock(name, kDefaultDriverGuid)));
    }
    fake_.TakeCalls();
  }
  void TearDown() override {
    domains_.reset();
    ModelTest::TearDown();
  }

  TRefHolder<TDomains> domains_;
};

TEST_F(SetTest, OnlyTheOutermostLevelReachesTheDriver) {
  struct Case {
    bool track_changes;
    const char* calls;
  } cases[] = {
      {false, "OnBeginRead\nOnEndRead\nDoSpecial 2\nOnBeginWrite\nOnEndWrite\n"},
      {true,
       "OnBeginRead\nDoSpecial 4\nOnEndRead\nDoSpecial 2\n"
       "OnBeginWrite\nDoSpecial 4\nDoSpecial 4\nOnEndWrite\n"},
  };
  for (const Case& c : cases) {
    domains_->SetTrackChanges(c.track_changes);
    domains_->BeginRead();
    domains_->BeginRead();
    domains_->EndRead();
    // Levels nest by count: after two BeginRead calls and one EndRead, one read level is still
    // open.
    EXPECT_EQ(domains_->ReadCount(), 1);
    domains_->EndRead();
    domains_->BeginWrite();
    // Reads and writes nested in a write are re-entries of the writer.
    domains_->BeginRead();
    domains_->BeginWrite();
    domains_->EndWrite();
    domains_->EndRead();
    domains_->EndWrite();
    EXPECT_EQ(fake_.TakeCalls(), c.calls) << c.track_changes;
    // Once every level is closed, the shared lock has no writer and no readers.
    EXPECT_FALSE(domains_->Lock()->IsWriter());
    EXPECT_EQ(domains_->Lock()->ReaderCount(), 0);
  }
}

TEST_F(SetTest, ChangeStampsFollowTheDriver) {
  domains_->SetTrackChanges(true);
  // Changed is true while no stamp has been taken yet.
  EXPECT_TRUE(domains_->Changed());  // nothing stamped yet
  domains_->BeginRead();
  domains_->EndRead();
  // Closing a read takes the driver's stamp, so nothing counts as changed and the stamp is
  // non-zero.
  EXPECT_FALSE(domains_->Changed());
  EXPECT_NE(domains_->StampAtAcquire(), 0);

  // A store through the driver moves its stamp, so Changed turns true again.
  ASSERT_TRUE(Store(*domains_, DomainBlock("d.test", kDefaultDriverGuid)));
  EXPECT_TRUE(domains_->Changed());
}

TEST_F(SetTest, WithoutDoSpecialNothingIsCorruptedAndStampsStayZero) {
  // This fake driver has no DoSpecial, so no stamp is ever taken, Changed stays true and no
  // corruption is flagged.
  testing::FakeDriverControl plain(QUILLON_FAKE_DRIVER_NO_SPECIAL);
  TDrvHolder* holder = AddHolder("Plain", TGuid{{0x0C}}, QUILLON_FAKE_DRIVER_NO_SPECIAL);
  // From here on, domain sets opened through drivers_ use the plain holder.
  drivers_.SetDriverFor(kDomains, holder);
  TRefHolder<TDomains> domains(OpenDomains(drivers_));
  domains->SetTrackChanges(true);
  domains->BeginRead();
  domains->EndRead();
  EXPECT_FALSE(domains->IsCorrupted());
  EXPECT_EQ(domains->StampAtAcquire(), 0);
  EXPECT_TRUE(domains->Changed());
  EXPECT_TRUE(hooks_.Errors().empty());
}

TEST_F(SetTest, ACorruptedDataSetIsRepairedAfterReading) {
  struct Case {
    bool repair_fails;
    const char* outcome;
  } cases[] = {{false, "Database was successfully repaired"},
               {true, "!!!Database repairing failed!!!"}};
  for (const Case& c : cases) {
    hooks_.Errors().clear();
    fake_.SetCorrupted(kDomains, true);
    // The second argument switches the Repair failure on or off for this case.
    fake_.Fail("Repair", c.repair_fails);
    EXPECT_TRUE(domains_->IsCorrupted());
    // Reading goes on either way.
    EXPECT_EQ(domains_->RecordCount(), 3);
    EXPECT_EQ(hooks_.Errors(),
              (std::vector<std::string>{"Database is corrupted. Starting repair...", c.outcome}));
    // The set stays corrupted only when the repair failed.
    EXPECT_EQ(domains_->IsCorrupted(), c.repair_fails);
  }
}

TEST_F(SetTest, ASetDestroyedWithOpenLevelsReportsAndClosesThem) {
  struct Case {
    int reads;
    int writes;
    std::vector<std::string> messages;
  } cases[] = {
      {1, 0, {"Unclosed read operations (1)"}},
      {0, 2, {"Unclosed write operations (2)"}},
      {2, 1, {"Unclosed read operations (2)", "Unclosed write operations (1)"}},
  };
  for (const Case& c : cases) {
    hooks_.Errors().clear();
    TDomains* domains = OpenDomains(drivers_);
    TReadWriteLock* lock = domains->Lock();
    // Writes are taken first, so the reads nest inside them as re-entries of the writer.
    for (int i = 0; i < c.writes; ++i) domains->BeginWrite();
    for (int i = 0; i < c.reads; ++i) domains->BeginRead();
    fake_.TakeCalls();
    // Destroying the set with levels open reports one message per kind that is still open, giving
    // its count, and then closes the levels.
    Release(domains);
    EXPECT_EQ(hooks_.Errors(), c.messages);
    const std::string calls = fake_.TakeCalls();
    // With any write level open the driver sees OnEndWrite, otherwise OnEndRead.
    EXPECT_NE(calls.find(c.writes ? "OnEndWrite" : "OnEndRead"), std::string::npos) << calls;
    // The lock is free again: another thread can take the write level.
    std::async(std::launch::async, [&] {
      EXPECT_FALSE(lock->BeginWriteLock());
      lock->EndWriteLock();
    }).get();
  }
}

TEST_F(SetTest, AReaderCannotUpgradeThroughAnotherSetOfTheSameDataSet) {
  TRefHolder<TDomains> other(OpenDomains(drivers_));
  // Two sets of the same data set hold the very same lock object.
  ASSERT_EQ(other->Lock(), domains_->Lock());
  domains_->BeginRead();
  try {
    // The write request comes through the second set while the first holds a read, so the shared
    // lock throws Error instead of upgrading.
    other->BeginWrite();
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Write lock requested while holding a read lock");
  }
  EXPECT_EQ(other->WriteCount(), 0);
  domains_->EndRead();
  // Once the read is released, the same write goes through.
  other->BeginWrite();
  other->EndWrite();
}

TEST_F(SetTest, ExistsLooksForTheNameInTheFieldTheRecordClassKeepsItIn) {
  // The fake driver keys these sets by their number (tag 1); the names are elsewhere.
  TRefHolder<TGroups> groups(OpenGroups(drivers_));
  TRefHolder<TSchedules> schedules(OpenSchedules(drivers_));
  ASSERT_TRUE(groups && schedules);
  // The groups set keys on tag 1 (the number, 7) while the name "Staff" lies in another tag.
  ASSERT_TRUE(Store(*groups, TBlockBuilder().Int(TGroup::kNumber, 7).Str(TGroup::kName, "Staff")));
  ASSERT_TRUE(
      Store(*schedules, TBlockBuilder().Int(TSchedule::kNumber, 3).Str(TSchedule::kName, "Night")));
  struct Case {
    TCustomSet* set;
    const char* name;
    bool exists;
  } cases[] = {
      {groups.get(), "staff", true},
      {groups.get(), "Admins", false},
      {schedules.get(), "NIGHT", true},
      {schedules.get(), "Day", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.set->Exists(c.name), c.exists) << c.name;
  }
}

TEST_F(SetTest, RecordOperations) {
  EXPECT_EQ(domains_->RecordCount(), 3);
  // Domain names match without regard to case too.
  EXPECT_TRUE(domains_->Exists("B.TEST"));
  EXPECT_FALSE(domains_->Exists("z.test"));

  std::string walked;
  // The walk starts from nullptr and visits the domains in stored order: a, b, c.
  for (TDomain* domain = domains_->Next(nullptr, false); domain != nullptr;
       domain = domains_->Next(domain, true)) {
    walked += domain->Name() + ";";
  }
  EXPECT_EQ(walked, "a.test;b.test;c.test;");

  walked.clear();
  // ForEach stops at the first callback that returns false and then returns false itself, so
  // c.test is never visited.
  EXPECT_FALSE(domains_->ForEach([&](TDomain& domain) {
    walked += domain.Name() + ";";
    return domain.Name() != "b.test";
  }));
  EXPECT_EQ(walked, "a.test;b.test;");

  EXPECT_TRUE(domains_->Delete("b.test"));
  // The second delete finds nothing and returns false.
  EXPECT_FALSE(domains_->Delete("b.test"));
  EXPECT_EQ(domains_->Find("b.test"), nullptr);
  const std::vector<uint8_t> duplicate = DomainBlock("a.test", kDefaultDriverGuid).Build();
  // A block whose name is already stored is refused with nullptr.
  EXPECT_EQ(domains_->Insert(duplicate.data()), nullptr);
  const std::vector<uint8_t> changes = TBlockBuilder().Str(2, "x").Build();
  // Update of a name that is no longer stored fails.
  EXPECT_FALSE(domains_->Update(changes.data(), "b.test"));
}

TEST_F(SetTest, UsersOfOneDomainShareALock) {
  TRefHolder<TDomain> a(domains_->Find("a.test"));
  TRefHolder<TDomain> b(domains_->Find("b.test"));
  TRefHolder<TUsers> first(a->OpenUsers());
  TRefHolder<TUsers> second(a->OpenUsers());
  TRefHolder<TUsers> other(b->OpenUsers());
  ASSERT_TRUE(first && second && other);
  // Users of one domain share a lock and a UidHash; users of another domain get their own lock.
  EXPECT_EQ(first->Lock(), second->Lock());
  EXPECT_NE(first->Lock(), other->Lock());
  EXPECT_EQ(first->UidHash(), second->UidHash());
  TSynchroList* list = main_->SynchroListFor(kUsers);
  // The synchro list holds one entry per distinct lock: two for three open sets, and none once all
  // are released.
  EXPECT_EQ(list->Count(), 2);
  first.reset();
  second.reset();
  other.reset();
  EXPECT_EQ(list->Count(), 0);
}

// Records every message and what the block said while it was sent.
class RecordingNotifier : public ServerWindowNotifier {
 public:
  bool Send(uint32_t window, uint32_t message) override {
    windows.push_back(window);
    messages.push_back(message);
    // The notice is read at send time, because the block's current notice changes with the next
    // level.
    notices.push_back(block->CurrentNotice());
    return true;
  }
  TSharedBlock* block = nullptr;
  std::vector<uint32_t> windows;
  std::vector<uint32_t> messages;
  std::vector<LinkNotice> notices;
};

TEST_F(SetTest, DirectModeTellsTheServerAboutOutermostLevels) {
  // The process id keeps the shared-memory and mutex names apart from other test processes running
  // at once.
  const std::string suffix = std::to_string(::getpid());
  RecordingNotifier notifier;
  TSharedBlock block(notifier, "SetTestBlock" + suffix, "SetTestMutex" + suffix);
  notifier.block = &block;
  // Every message goes to window 4242, as the check on windows confirms.
  block.SetServerWindow(4242);
  SetLinkBlock(&block);

  domains_->BeginRead();
  domains_->BeginRead();
  domains_->EndRead();
  domains_->EndRead();
  domains_->BeginWrite();
  domains_->BeginRead();
  domains_->EndRead();
  domains_->EndWrite();
  // With direct mode off, this read sends nothing; direct mode is turned back on before the block
  // is removed.
  SetDirectMode(false);
  domains_->BeginRead();
  domains_->EndRead();
  SetDirectMode(true);
  SetLinkBlock(nullptr);
  platform::RemoveSharedMemory("SetTestBlock" + suffix);

  // Only outermost levels are announced: one read pair and one write pair; the nested reads send
  // nothing.
  EXPECT_EQ(notifier.messages,
            (std::vector<uint32_t>{kMsgBeginRead, kMsgEndRead, kMsgBeginWrite, kMsgEndWrite}));
  EXPECT_EQ(notifier.windows, (std::vector<uint32_t>(4, 4242)));
  EXPECT_EQ(domains_->UidHash(), Crc32Register(std::string_view("1|")));
  // Each notice carries the set's driver GUID, its data-set type and its UidHash.
  for (const LinkNotice& notice : notifier.notices) {
    EXPECT_EQ(notice.driver, kDefaultDriverGuid);
    EXPECT_EQ(notice.type, kDomains);
    EXPECT_EQ(notice.uid_hash, domains_->UidHash());
  }
}

}  // namespace
}  // namespace quillon

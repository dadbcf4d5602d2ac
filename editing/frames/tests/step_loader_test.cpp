// A list page reading a set of global administrators of the in-memory driver in steps: the first
// rows at once, the rest step by step, Stop and the page's end letting go of what the load held,
// and Apply, Revert and Refresh while the load runs.
#include "editing/frames/step_loader.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "editing/frames/list_frame.h"
#include "editing/frames/tests/frames_fixture.h"
#include "model/custom_record.h"
#include "model/global_admin.h"
#include "testsupport/option_store_fixture.h"

namespace quillon::testing {
namespace {

// A list page over TGlobalAdmins that fills each grid row from a loaded record and saves rows back
// by name.
class AdminsPage : public TDataListDetailsEditorFrame {
 public:
  AdminsPage() : TDataListDetailsEditorFrame(std::make_unique<UserDetails>()) {
    // Fifty rows per step: with 120 records, the grid holds 50 after SetObject, 100 after the
    // first step and 120 after the second.
    Loader().SetStepRows(50);
  }
  // The cast holds because the constructor hands in a UserDetails.
  UserDetails& Panel() { return static_cast<UserDetails&>(Details()); }

  void SetObject(TRefObject* object) override {
    TDataListDetailsEditorFrame::SetObject(object);
    // kLoadedKeyKey keeps the name as read, so SaveItem can find the record after kName is edited.
    LoadInSteps(static_cast<TGlobalAdmins*>(object), [](TCustomRecord& record, TDataItem& item) {
      auto& admin = static_cast<TGlobalAdmin&>(record);
      item.SetStr(kName, admin.Name());
      item.SetStr(kLoadedKeyKey, admin.Name());
    });
  }

  // Counts ScheduleLoadStep calls in place of a timer; the tests call LoadStep themselves.
  int scheduled = 0;
  // On each LoadProgress call, the first test expects entries {50, true}, {100, true} and {120,
  // false}.
  std::vector<std::pair<int, bool>> progress;  // rows and whether the load went on

 protected:
  void SetupColumns() override { Grid().AddColumn().key = kName; }
  bool SaveItem(TDataItem& item) override {
    auto* admins = static_cast<TGlobalAdmins*>(Object());
    TBlockBuilder block;
    block.Str(TGlobalAdmin::kName, item.GetStr(kName));
    const std::vector<uint8_t> bytes = block.Build();
    TWriteOperation write(*admins);
    if (item.Stored()) {
      // A stored row is updated under the name it was loaded with, which may differ from its
      // edited name.
      if (!admins->Update(bytes.data(), item.GetStr(kLoadedKeyKey))) return false;
    } else {
      // A null holder means the insert failed; the holder lets go of the inserted record when it
      // leaves scope.
      TRefHolder<TGlobalAdmin> stored(admins->Insert(bytes.data()));
      if (!stored) return false;
    }
    // The new name becomes the row's key, so a later save finds the record under it.
    item.SetStr(kLoadedKeyKey, item.GetStr(kName));
    return true;
  }
  void DeleteItem(TDataItem&) override {}
  void ScheduleLoadStep() override { ++scheduled; }
  void LoadProgress() override { progress.emplace_back(Loader().Rows(), Loading()); }
};

class StepLoaderTest : public OptionStoreTest {
 protected:
  void SetUp() override {
    // Stored out of name order: each step's rows join the sorted grid.
    std::vector<std::string> names;
    // 7 and 120 share no factor, so (i * 7) % 120 hits each of 0..119 once: 120 distinct names,
    // admin1000 to admin1119, stored as 1000, 1007, 1014 and so on.
    for (int i = 0; i < 120; ++i) names.push_back("admin" + std::to_string(1000 + (i * 7) % 120));
    admins_ = AdminsNamed(names);
    ASSERT_TRUE(admins_);
  }
  void TearDown() override {
    // The test's reference to the set is dropped before the fixture's own teardown runs.
    admins_.reset();
    OptionStoreTest::TearDown();
  }

  // Covers every item through Count and Items; being a set, it collapses duplicates, so a size
  // below Count shows a name given twice.
  std::set<std::string> Names(AdminsPage& page) {
    std::set<std::string> names;
    for (int i = 0; i < page.Grid().Count(); ++i) names.insert(page.Grid().Items(i).GetStr(kName));
    return names;
  }
  // Checks that the displayed rows ascend by name, compared as std::string.
  static bool Sorted(AdminsPage& page) {
    for (int row = 1; row < page.Grid().RowCount(); ++row) {
      if (page.Grid().RowItem(row - 1).GetStr(kName) > page.Grid().RowItem(row).GetStr(kName))
        return false;
    }
    return true;
  }

  TRefHolder<TGlobalAdmins> admins_;
  ScriptedConfirmations confirmations_;
};

TEST_F(StepLoaderTest, FirstRowsShowAtOnceAndEachStepAddsTheNextSortedWithoutAnEdit) {
  AdminsPage page;
  page.SetObject(admins_.get());

  EXPECT_TRUE(page.Loading());
  EXPECT_EQ(page.Grid().Count(), 50);
  EXPECT_EQ(page.Loader().Expected(), 120);
  EXPECT_EQ(page.scheduled, 1);
  EXPECT_TRUE(page.ActionEnabled(TPageAction::Stop));
  ASSERT_EQ(page.Grid().ItemIndex(), 0) << "the first row is taken up";
  EXPECT_TRUE(page.DetailsVisible());
  EXPECT_EQ(page.Panel().name, page.Grid().RowItem(0).GetStr(kName));
  TDataItem* first = page.Grid().Selected();

  // LoadStep returns true while rows remain. The second step reads the last 20 rows, returns false
  // and schedules nothing.
  EXPECT_TRUE(page.LoadStep());
  EXPECT_EQ(page.Grid().Count(), 100);
  EXPECT_EQ(page.scheduled, 2);
  EXPECT_FALSE(page.LoadStep());
  EXPECT_EQ(page.scheduled, 2) << "nothing left to schedule";
  EXPECT_FALSE(page.LoadStep()) << "a late step does nothing";

  EXPECT_FALSE(page.Loading());
  EXPECT_FALSE(page.ActionEnabled(TPageAction::Stop));
  EXPECT_EQ(Names(page).size(), 120u);
  EXPECT_TRUE(Sorted(page));
  // The same item object stays selected while later rows are inserted before it in sort order.
  EXPECT_EQ(page.Grid().Selected(), first) << "the selection stays on its row";
  EXPECT_FALSE(page.IsModified()) << "rows read are not changes";
  EXPECT_EQ(page.progress,
            (std::vector<std::pair<int, bool>>{{50, true}, {100, true}, {120, false}}));
}

TEST_F(StepLoaderTest, StopAndLeavingMidLoadKeepTheRowsReadAndLetGoOfTheSet) {
  {
    AdminsPage page;
    page.SetObject(admins_.get());
    page.Execute(TPageAction::Stop);
    EXPECT_FALSE(page.Loading());
    EXPECT_FALSE(page.ActionEnabled(TPageAction::Stop));
    EXPECT_FALSE(page.LoadStep());
    EXPECT_EQ(page.Grid().Count(), 50);
    // 1 means only admins_ still holds the set.
    EXPECT_EQ(admins_->RefCount(), 1) << "the load let go of the set";
  }
  {
    AdminsPage page;
    page.SetObject(admins_.get());
    ASSERT_TRUE(page.Loading());
    // 3: admins_, the load's hold on the set, and the record it stands on.
    EXPECT_EQ(admins_->RefCount(), 3) << "the set and the record the load stands on";
  }
  EXPECT_EQ(admins_->RefCount(), 1) << "a page left mid-load frees what it held";
  admins_.reset();
  // Once the last reference goes, the fake driver has no open handles left.
  EXPECT_EQ(fake_.LiveHandles(), 0);
}

TEST_F(StepLoaderTest, ApplyMidLoadSavesAndTheLoadGoesOnWithoutShowingASavedRowTwice) {
  AdminsPage page;
  page.SetObject(admins_.get());
  TDataItem& renamed = page.Grid().RowItem(1);
  const std::string old_name = renamed.GetStr(kName);
  // "zz renamed" sorts after every "admin" name.
  renamed.SetStr(kName, "zz renamed");
  renamed.SetModified(true);
  TDataItem& added = page.Grid().Add();
  added.SetStr(kName, "zz added");
  added.SetModified(true);
  // An item that is not stored is routed to Insert by SaveItem.
  added.SetStored(false);
  EXPECT_TRUE(page.IsModified());

  EXPECT_TRUE(page.LoadStep());
  EXPECT_TRUE(page.IsModified()) << "a step keeps the page's changes";
  EXPECT_TRUE(page.Apply());
  EXPECT_TRUE(page.Loading()) << "the load goes on";
  while (page.LoadStep()) {
  }

  const std::set<std::string> names = Names(page);
  // 121 is the 120 records plus the insert, and each name appears once although the load reads the
  // inserted record again.
  EXPECT_EQ(page.Grid().Count(), 121) << "the inserted record is met again by the load";
  EXPECT_EQ(names.size(), 121u);
  EXPECT_EQ(names.count("zz added"), 1u);
  EXPECT_EQ(names.count(old_name), 0u);
  EXPECT_FALSE(page.IsModified());
  EXPECT_EQ(fake_.RecordTotal(kGlobalAdmins), 121);
}

TEST_F(StepLoaderTest, RevertAndRefreshMidLoadStartOver) {
  for (const TPageAction action : {TPageAction::Revert, TPageAction::Refresh}) {
    SCOPED_TRACE(static_cast<int>(action));
    AdminsPage page;
    page.SetObject(admins_.get());
    page.LoadStep();
    page.Grid().RowItem(3).SetStr(kName, "changed");
    page.Grid().RowItem(3).SetModified(true);
    page.Grid().SetChanged(true);
    // The single scripted No lets the action drop the pending change, as the checks below show:
    // the page is not modified and "changed" never appears.
    confirmations_.answers = {TAnswer::No};

    page.Execute(action);
    EXPECT_TRUE(page.Loading());
    // The load starts over: only the first 50 rows are shown again.
    EXPECT_EQ(page.Grid().Count(), 50);
    EXPECT_FALSE(page.IsModified());
    while (page.LoadStep()) {
    }
    EXPECT_EQ(Names(page).size(), 120u);
    EXPECT_EQ(Names(page).count("changed"), 0u);
  }
}

}  // namespace
}  // namespace quillon::testing

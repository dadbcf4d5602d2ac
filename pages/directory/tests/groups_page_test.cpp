// The groups page over a demo folder: groups added, changed, renamed and deleted through the
// panel and read back through a new set; the rights boxes; the validation messages; a deletion
// dropped by Revert.
#include "pages/directory/groups_page.h"

#include <gtest/gtest.h>

#include <map>

#include "model/group.h"
#include "pages/directory/tests/directory_fixture.h"

namespace quillon::pages::testing {
namespace {

// Stored holds the store's view of a group; its defaulted operator== lets a whole group be checked
// in one comparison.
class GroupsPageTest : public PageTest<TGroupsPage, TGroups, OpenGroups> {
 protected:
  struct Stored {
    int32_t number;
    std::string comment;
    int32_t rights;
    bool operator==(const Stored&) const = default;
  };
  std::map<std::string, Stored> StoredGroups() {
    std::map<std::string, Stored> groups;
    ForEachStored([&](TGroup& group) {
      groups[group.Name()] = {group.Number(), group.Comment(), group.Rights()};
    });
    return groups;
  }
  TGroupPanel& Panel() { return page_->Panel(); }
};

TEST_F(GroupsPageTest, GroupsAddedChangedRenamedAndDeletedReachTheStore) {
  const std::map<std::string, Stored> before = StoredGroups();
  // The demo folder has three groups, Administrators, Relays and Staff, and loading takes up the
  // first row.
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(page_->Grid().RowCount(), 3);
  EXPECT_EQ(page_->Grid().ItemIndex(), 0) << "the first row is taken up";

  page_->Execute(TPageAction::Add);
  EXPECT_EQ(Focus(), Panel().NameEdit());
  Panel().NameEdit()->setText("Sales");
  Panel().CommentEdit()->setText("Sales people");
  Panel().RightBox(1)->setChecked(true);
  Panel().RightBox(6)->setChecked(true);
  ASSERT_TRUE(page_->Apply());
  std::map<std::string, Stored> after = StoredGroups();
  ASSERT_EQ(after.count("Sales"), 1u);
  EXPECT_EQ(after["Sales"].comment, "Sales people");
  // Boxes 1 and 6 give 2 + 64 = 66.
  EXPECT_EQ(after["Sales"].rights, (1 << 1) | (1 << 6));
  const int32_t number = after["Sales"].number;
  EXPECT_NE(number, 0) << "the store numbers a new group";
  TDataItem* sales = page_->Grid().Selected();
  ASSERT_NE(sales, nullptr);
  EXPECT_EQ(sales->GetStr(kGroupName), "Sales");
  // After Apply the grid row carries the number the store gave, under kLoadedKeyKey.
  EXPECT_EQ(sales->GetInt(kLoadedKeyKey), number);

  // The new group is changed, not inserted again.
  Panel().CommentEdit()->setText("Sales and marketing");
  ASSERT_TRUE(page_->Apply());
  after = StoredGroups();
  EXPECT_EQ(after.size(), 4u);
  EXPECT_EQ(after["Sales"], (Stored{number, "Sales and marketing", (1 << 1) | (1 << 6)}));

  // Renamed: the same group (its number) under the new name.
  Take("Staff");
  Panel().NameEdit()->setText("Team");
  ASSERT_TRUE(page_->Apply());
  after = StoredGroups();
  EXPECT_EQ(after.count("Staff"), 0u);
  // The demo's Staff group has the comment Broadcasts and rights 6, bits 1 and 2; all three
  // survive the rename together with the number.
  EXPECT_EQ(after["Team"], (Stored{before.at("Staff").number, "Broadcasts", 2 | 4}));

  // Deleted: only Apply sends it.
  Take("Relays");
  page_->Execute(TPageAction::Delete);
  EXPECT_EQ(page_->PendingDeletions(), 1);
  // The deletion waits in the page: the store still has Relays while the page counts one pending
  // deletion and is modified.
  EXPECT_EQ(StoredGroups().count("Relays"), 1u);
  EXPECT_TRUE(page_->IsModified());
  ASSERT_TRUE(page_->Apply());
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Administrators", "Sales", "Team"}));
  EXPECT_FALSE(page_->IsModified());
  EXPECT_TRUE(confirmations_.told.empty());
}

TEST_F(GroupsPageTest, TheRightsBoxesShowAndStoreTheSevenBits) {
  Take("Administrators");
  for (int bit = 0; bit < TGroupPanel::kRightCount; ++bit) Panel().RightBox(bit)->setChecked(true);
  ASSERT_TRUE(page_->Apply());
  // All seven bits set make 2^7 - 1 = 127.
  EXPECT_EQ(StoredGroups()["Administrators"].rights, 127);

  // SetObject reloads from the store, so the checked boxes below come from the stored 127 and not
  // from the edits just made.
  page_->SetObject(set_.get());
  Take("Administrators");
  for (int bit = 0; bit < TGroupPanel::kRightCount; ++bit) {
    EXPECT_TRUE(Panel().RightBox(bit)->isChecked()) << bit;
    Panel().RightBox(bit)->setChecked(false);
  }
  ASSERT_TRUE(page_->Apply());
  EXPECT_EQ(StoredGroups()["Administrators"].rights, 0);
}

TEST_F(GroupsPageTest, NamesAreCheckedBeforeAnythingIsSaved) {
  // Names are compared without regard to case against the other groups, as "administrators" and
  // "STAFF" for a new group show, but a group may take its own name in other letters.
  struct Case {
    const char* row;  // nullptr: a new group
    const char* name;
    const char* message;  // nullptr: saved
  } cases[] = {
      {nullptr, "", kNameEmpty},
      {"Staff", "", kNameEmpty},
      {"Staff", "Relays", kNameNotUnique},
      {"Staff", "administrators", kNameNotUnique},
      {nullptr, "STAFF", kNameNotUnique},
      {"Staff", "STAFF", nullptr},  // its own name in other letters
      {"Staff", "Crew", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row ? c.row : "new") + " -> " + c.name);
    page_->SetObject(set_.get());
    confirmations_.told.clear();
    if (c.row != nullptr) {
      Take(c.row);
    } else {
      page_->Execute(TPageAction::Add);
      Panel().CommentEdit()->setText("x");
    }
    // Setting "x" first makes every case a change of text, even where the name equals what the
    // field already holds, such as the empty name of a new group, so the row counts as modified
    // and is validated.
    Panel().NameEdit()->setText("x");
    Panel().NameEdit()->setText(QString::fromLatin1(c.name));
    // Focus is moved away so the check below shows that a refused name brings it back to the name
    // field.
    Panel().CommentEdit()->setFocus();

    const bool saved = page_->Apply();
    if (c.message == nullptr) {
      EXPECT_TRUE(saved);
      EXPECT_TRUE(confirmations_.told.empty());
      EXPECT_EQ(StoredGroups().count(c.name), 1u);
      // Back to the demo's names for the next case.
      Take(c.name);
      // Renaming back to the row's name keeps Staff for the cases that follow; STAFF is saved
      // before Crew is tried.
      Panel().NameEdit()->setText(QString::fromLatin1(c.row));
      ASSERT_TRUE(page_->Apply());
    } else {
      EXPECT_FALSE(saved);
      EXPECT_EQ(confirmations_.told, std::vector<std::string>{c.message});
      EXPECT_EQ(Focus(), Panel().NameEdit());
      EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Administrators", "Relays", "Staff"}));
    }
  }
}

TEST_F(GroupsPageTest, ADeletionRevertedRestoresTheRowAndSendsNothing) {
  Take("Relays");
  page_->Execute(TPageAction::Delete);
  // The deleted row leaves the grid at once, and Revert puts it back.
  EXPECT_EQ(page_->Grid().RowCount(), 2);
  page_->Revert();
  EXPECT_EQ(page_->Grid().RowCount(), 3);
  EXPECT_EQ(page_->PendingDeletions(), 0);
  EXPECT_FALSE(page_->IsModified());
  // Apply with nothing pending succeeds and leaves all three groups.
  EXPECT_TRUE(page_->Apply());
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Administrators", "Relays", "Staff"}));
}

}  // namespace
}  // namespace quillon::pages::testing

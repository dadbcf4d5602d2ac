// A list page with a details panel over a small user store: taking rows up in the panel, adding,
// deleting, applying (with a row the store refuses), reverting, and the answers of CanLeave.
#include "editing/frames/list_frame.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "editing/frames/tests/frames_fixture.h"

namespace quillon::testing {
namespace {

// A user page over an in-memory store: server maps each name to its quota, names in refused make
// SaveItem fail, and saves and deletes log each call in order.
class UsersPage : public TDataListDetailsEditorFrame {
 public:
  UsersPage() : TDataListDetailsEditorFrame(std::make_unique<UserDetails>()) {}
  // The constructor hands the base a UserDetails, so this downcast matches the panel it holds.
  UserDetails& Panel() { return static_cast<UserDetails&>(Details()); }

  // Rebuilds every row from server. Each row also keeps its name under kLoadedKeyKey, so a later
  // rename still knows which stored entry to replace; rows start stored and unmodified, and the
  // grid's changed flag is cleared after EndUpdate so loading itself does not count as a change.
  void SetObject(TRefObject* object) override {
    TDataListDetailsEditorFrame::SetObject(object);
    TDataGrid& grid = Grid();
    grid.Clear();
    grid.BeginUpdate();
    for (const auto& [name, quota] : server) {
      TDataItem& item = grid.Add();
      item.SetStr(kName, name);
      item.SetInt(kQuota, quota);
      item.SetStr(kLoadedKeyKey, name);
      item.SetStored(true);
      item.SetModified(false);
    }
    grid.EndUpdate();
    grid.SetChanged(false);
  }
  // Makes the row whose name the anchor holds the current one.
  void GotoAnchor(const TAnchor* anchor) override {
    if (const auto* a = dynamic_cast<const TStringAnchor*>(anchor))
      Grid().FindRow(kName, a->Text());
  }

  // Clicks a row as the mouse does and lets the item-focus timer run out.
  void Click(int row, unsigned shift = kNoShift) {
    // Column 0 is the name column; NotifyItemFocus runs at once what the item-focus timer would
    // run later.
    Grid().ClickCell(row, 0, shift);
    Grid().NotifyItemFocus();
  }
  // Linear scan by the name shown; null when no row has it.
  TDataItem* RowNamed(const std::string& name) {
    for (int i = 0; i < Grid().Count(); ++i) {
      if (Grid().Items(i).GetStr(kName) == name) return &Grid().Items(i);
    }
    return nullptr;
  }

  std::map<std::string, int> server;
  std::set<std::string> refused;
  std::vector<std::string> saves;
  std::vector<std::string> deletes;

 protected:
  void SetupColumns() override {
    TDataColumn& name = Grid().AddColumn();
    name.key = kName;
    name.SetCaption(u"Name");
  }
  // A row that is not stored yet is an insert. The call is logged before the refusal check, so
  // refused attempts still appear in saves. An update first erases the entry under the loaded
  // name, then stores under the current one, and the loaded name moves on so a second rename
  // erases the right entry. Example: alice renamed to alicia erases "alice" and stores "alicia"
  // with quota 10.
  bool SaveItem(TDataItem& item) override {
    const std::string name = item.GetStr(kName);
    const bool insert = !item.Stored();
    saves.push_back((insert ? "insert " : "update ") + name);
    if (refused.count(name) > 0) return false;
    if (!insert) server.erase(item.GetStr(kLoadedKeyKey));
    server[name] = item.GetInt(kQuota);
    item.SetStr(kLoadedKeyKey, name);
    return true;
  }
  // Erases by the loaded name, so a row renamed but not yet saved still removes its stored entry.
  void DeleteItem(TDataItem& item) override {
    deletes.push_back(item.GetStr(kName));
    server.erase(item.GetStr(kLoadedKeyKey));
  }
  std::unique_ptr<TAnchor> AnchorOf(const TDataItem& item) override {
    return std::make_unique<TStringAnchor>(item.GetStr(kName));
  }
};

class ListFrameTest : public ::testing::Test {
 protected:
  // The rows come from server, not from the object passed to SetObject.
  void Open(std::map<std::string, int> users) {
    page_.server = std::move(users);
    page_.SetObject(nullptr);
  }
  UsersPage page_;
  ScriptedConfirmations confirmations_;
};

// The edit of alice goes into its row when Add takes up a new record; Apply then saves rows in
// order, alicia first. carol's refused insert keeps it new and modified, while alicia, already
// saved, is not saved again by the second Apply. carol's quota, 100, comes from the panel's
// defaults for a new record.
TEST_F(ListFrameTest, ARefusedInsertStaysNewAndModifiedUntilAnApplySavesIt) {
  Open({{"alice", 10}, {"bob", 20}});
  page_.Click(0);
  page_.Panel().Type("alicia");
  page_.Execute(TPageAction::Add);
  page_.Panel().Type("carol");
  page_.refused = {"carol"};

  EXPECT_FALSE(page_.Apply());
  EXPECT_EQ(page_.saves, (std::vector<std::string>{"update alicia", "insert carol"}));
  TDataItem* carol = page_.RowNamed("carol");
  ASSERT_NE(carol, nullptr);
  EXPECT_FALSE(carol->Stored());
  EXPECT_TRUE(carol->Modified());
  EXPECT_FALSE(page_.RowNamed("alicia")->Modified()) << "a saved row is saved once";
  EXPECT_TRUE(page_.RowNamed("alicia")->Stored());
  EXPECT_TRUE(page_.IsModified());

  // Leaving still asks; Cancel stays.
  EXPECT_FALSE(page_.CanLeave());
  EXPECT_EQ(confirmations_.asked, std::vector<std::string>{"Save changes?"});

  page_.refused.clear();
  page_.saves.clear();
  EXPECT_TRUE(page_.Apply());
  EXPECT_EQ(page_.saves, std::vector<std::string>{"insert carol"});
  EXPECT_TRUE(carol->Stored());
  EXPECT_FALSE(carol->Modified());
  EXPECT_FALSE(page_.IsModified());
  EXPECT_TRUE(page_.CanLeave());
  EXPECT_EQ(confirmations_.asked.size(), 1u);
  EXPECT_EQ(page_.server,
            (std::map<std::string, int>{{"alicia", 10}, {"bob", 20}, {"carol", 100}}));
}

// Taking up bob moves the valid edit into alice's row without a question and without saving: the
// row is modified and still stored, and only Apply sends it to the server as an update.
TEST_F(ListFrameTest, AnEditGoesIntoItsRowWhenAnotherRowIsTakenUpAndIsSavedByApply) {
  Open({{"alice", 10}, {"bob", 20}});
  page_.Click(0);
  EXPECT_TRUE(page_.DetailsVisible());
  EXPECT_TRUE(page_.ActionEnabled(TPageAction::Edit));
  EXPECT_EQ(page_.Panel().name, "alice");
  page_.Panel().Type("alicia");
  page_.Click(1);
  EXPECT_EQ(confirmations_.asked, std::vector<std::string>{}) << "valid data needs no question";
  EXPECT_EQ(page_.Panel().name, "bob");
  TDataItem* alicia = page_.RowNamed("alicia");
  ASSERT_NE(alicia, nullptr);
  EXPECT_TRUE(alicia->Modified());
  EXPECT_TRUE(alicia->Stored());
  EXPECT_TRUE(page_.IsModified());
  EXPECT_TRUE(page_.saves.empty());
  EXPECT_TRUE(page_.Apply());
  EXPECT_EQ(page_.saves, std::vector<std::string>{"update alicia"});
  EXPECT_EQ(page_.server, (std::map<std::string, int>{{"alicia", 10}, {"bob", 20}}));
  EXPECT_EQ(page_.Panel().name, "bob");
  EXPECT_FALSE(page_.IsModified());
}

// After Apply the panel no longer holds a new record: it edits the stored row, which is also the
// grid's current row.
TEST_F(ListFrameTest, AnAddedRecordIsStoredByApplyAndStaysInThePanel) {
  Open({{"alice", 10}});
  page_.Execute(TPageAction::Add);
  EXPECT_TRUE(page_.DetailsVisible());
  EXPECT_TRUE(page_.Panel().focused);
  page_.Panel().Type("dave");
  EXPECT_TRUE(page_.Apply());
  EXPECT_EQ(page_.saves, std::vector<std::string>{"insert dave"});
  TDataItem* dave = page_.RowNamed("dave");
  ASSERT_NE(dave, nullptr);
  EXPECT_TRUE(dave->Stored());
  EXPECT_EQ(page_.ShownItem(), dave);
  EXPECT_EQ(page_.Panel().EditedRecord(), dave);
  EXPECT_EQ(page_.Grid().ItemIndex(), page_.Grid().RowOf(dave));
  EXPECT_FALSE(page_.Panel().IsNew());
  EXPECT_EQ(page_.server.at("dave"), 100);  // the new record's default quota
}

// With no rows left the panel falls back to a new record with the defaults, and Edit and Delete
// are disabled, so a second Delete calls nothing.
TEST_F(ListFrameTest, DeletingTheLastRowLeavesANewEmptyRecordWithEditAndDeleteDisabled) {
  Open({{"alice", 10}});
  page_.Click(0);
  page_.Execute(TPageAction::Delete);
  EXPECT_EQ(page_.deletes, std::vector<std::string>{"alice"});
  EXPECT_EQ(page_.Grid().Count(), 0);
  EXPECT_TRUE(page_.Panel().IsNew());
  EXPECT_EQ(page_.Panel().name, "new user");
  EXPECT_FALSE(page_.ActionEnabled(TPageAction::Edit));
  EXPECT_FALSE(page_.ActionEnabled(TPageAction::Delete));
  EXPECT_EQ(page_.ShownItem(), nullptr);
  // Delete is disabled now and does nothing.
  page_.Execute(TPageAction::Delete);
  EXPECT_EQ(page_.deletes.size(), 1u);
}

// The panel's edit ends without being applied: nothing reaches ended, and the panel edits no
// record.
TEST_F(ListFrameTest, DeletingTheRowInThePanelDropsItsEdit) {
  Open({{"alice", 10}, {"bob", 20}});
  page_.Click(0);
  page_.Panel().Type("changed");
  page_.Execute(TPageAction::Delete);
  EXPECT_EQ(page_.deletes, std::vector<std::string>{"alice"});
  EXPECT_EQ(page_.Panel().EditedRecord(), nullptr);
  EXPECT_FALSE(page_.Panel().IsModified());
  EXPECT_TRUE(page_.Panel().ended.empty());
}

// Each case gives the setting, the name typed, the scripted answer, whether CanLeave agrees, the
// questions asked and the saves made. With the setting on, a valid page is applied without a
// question, while an invalid one still raises the validation question.
TEST_F(ListFrameTest, LeavingTheModifiedPage) {
  struct Case {
    const char* name;
    bool no_confirmations;
    std::string typed;
    TAnswer answer;
    bool left;
    std::vector<std::string> asked;
    std::vector<std::string> saves;
  } cases[] = {
      {"no confirmations applies a valid page",
       true,
       "alicia",
       TAnswer::Cancel,
       true,
       {},
       {"update alicia"}},
      {"no confirmations keeps an invalid page",
       true,
       "",
       TAnswer::Cancel,
       false,
       {"Validation error. Continue edit data?"},
       {}},
      {"yes applies", false, "alicia", TAnswer::Yes, true, {"Save changes?"}, {"update alicia"}},
      {"no leaves without saving", false, "alicia", TAnswer::No, true, {"Save changes?"}, {}},
      {"cancel stays", false, "alicia", TAnswer::Cancel, false, {"Save changes?"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedNoConfirmations setting(c.no_confirmations);
    ScriptedConfirmations confirmations;
    confirmations.answers = {c.answer};
    UsersPage page;
    page.server = {{"alice", 10}};
    page.SetObject(nullptr);
    page.Click(0);
    EXPECT_TRUE(page.CanLeave()) << "nothing changed";
    page.Panel().Type(c.typed);
    EXPECT_EQ(page.CanLeave(), c.left);
    EXPECT_EQ(confirmations.asked, c.asked);
    EXPECT_EQ(page.saves, c.saves);
  }
}

// Revert throws away both rows' edits and reloads from server, so bob is back, nothing is saved,
// and the selection returns to row 0.
TEST_F(ListFrameTest, RevertDropsEveryChangeAndReadsTheObjectAgain) {
  Open({{"alice", 10}, {"bob", 20}});
  page_.Click(1);
  page_.Panel().Type("robert");
  page_.Click(0);
  page_.Panel().Type("alicia");
  page_.Execute(TPageAction::Revert);
  EXPECT_FALSE(page_.IsModified());
  EXPECT_NE(page_.RowNamed("bob"), nullptr);
  EXPECT_EQ(page_.RowNamed("robert"), nullptr);
  EXPECT_EQ(page_.Grid().SelectedRows(), std::vector<int>{0});
  EXPECT_TRUE(page_.saves.empty());
}

// With an empty, so invalid, name in the panel, Add does not take up a new record; the panel still
// edits alice.
TEST_F(ListFrameTest, AddWaitsForAnUnsettledPanel) {
  Open({{"alice", 10}});
  page_.Click(0);
  page_.Panel().Type("");
  page_.Execute(TPageAction::Add);
  EXPECT_EQ(page_.Panel().EditedRecord(), page_.RowNamed("alice"));
  EXPECT_FALSE(page_.Panel().IsNew());
}

// With nothing selected the panel is hidden and Edit is disabled.
TEST_F(ListFrameTest, ThePanelFollowsTheSelection) {
  Open({{"alice", 10}, {"bob", 20}});
  EXPECT_FALSE(page_.DetailsVisible());
  EXPECT_FALSE(page_.ActionEnabled(TPageAction::Edit));
  page_.Click(0);
  EXPECT_TRUE(page_.DetailsVisible());
  page_.Click(0, kCtrl);  // deselects the only selected row
  EXPECT_FALSE(page_.DetailsVisible());
  EXPECT_FALSE(page_.ActionEnabled(TPageAction::Delete));
}

// No row is current before the first click, so there is no anchor.
TEST_F(ListFrameTest, TheAnchorNamesTheCurrentRowAndLeadsBackToIt) {
  Open({{"alice", 10}, {"bob", 20}, {"carol", 30}});
  EXPECT_EQ(page_.GetAnchor(), nullptr);
  page_.Click(2);
  std::unique_ptr<TAnchor> anchor = page_.GetAnchor();
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(static_cast<TStringAnchor&>(*anchor).Text(), "carol");
  page_.Click(0);
  page_.GotoAnchor(anchor.get());
  // Going to the anchor makes carol, row 2, current again.
  EXPECT_EQ(page_.Grid().ItemIndex(), 2);
}

TEST_F(ListFrameTest, ALinkClickAsksTheHostWithTheRowAsTheAnchor) {
  // A host that records the link followed and the page's anchor at that moment.
  struct Host : IMainDispatcher {
    void Back() override {}
    void Forward() override {}
    void GotoLink(std::u16string_view text) override {
      link = text;
      anchor = page->GetAnchor();
    }
    void DomainAdded(TDomain*) override {}
    void DomainDeleted(std::string_view) override {}
    void DomainRenamed(std::string_view, std::string_view) override {}
    UsersPage* page = nullptr;
    std::u16string link;
    std::unique_ptr<TAnchor> anchor;
  } host;
  host.page = &page_;
  page_.SetHost(&host);
  Open({{"alice", 10}, {"bob", 20}});
  TDataGrid& grid = page_.Grid();
  grid.Column(0).links = true;
  // Row 1's name cell now holds two links, and the name column shows them as links.
  grid.RowItem(1).SetWide(kName, u"bob, carol@example.com");
  page_.Click(0);
  // Every character measures 1 pixel: x = 8 is inside the second link.
  const TTextMeasure measure = [](std::u16string_view text) { return int(text.size()); };
  ASSERT_TRUE(grid.ClickLink(1, 0, 8, measure));
  EXPECT_EQ(host.link, u"carol@example.com");
  // The anchor taken while the link is followed names the clicked row, bob, yet afterwards the
  // page's anchor still names alice, the row clicked before.
  ASSERT_NE(host.anchor, nullptr);
  EXPECT_EQ(static_cast<TStringAnchor&>(*host.anchor).Text(), "bob");
  EXPECT_EQ(static_cast<TStringAnchor&>(*page_.GetAnchor()).Text(), "alice");
}

}  // namespace
}  // namespace quillon::testing

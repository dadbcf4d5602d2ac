// Sorting, filtering and the rows they leave visible.
#include <gtest/gtest.h>

#include "editing/grid/tests/grid_fixture.h"

namespace quillon {
namespace {

using namespace testing_grid;

class GridSortFilter : public GridFixture {};

TEST_F(GridSortFilter, HeaderClicksSortAscendingThenDescendingWithoutCase) {
  // Fill order is bob 0, Alice 1, carol 2, alice 3, Bob 4. Names that differ only in case keep
  // that order in both directions, so descending is not the ascending list reversed: bob stays
  // before Bob and Alice before alice.
  Fill({"bob", "Alice", "carol", "alice", "Bob"});
  grid.HeaderClicked(0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alice", "alice", "bob", "Bob", "carol"}));
  grid.HeaderClicked(0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"carol", "bob", "Bob", "Alice", "alice"}));
  // A third click on the same column turns back to ascending.
  grid.HeaderClicked(0);
  EXPECT_TRUE(grid.SortOrder().ascending);
}

TEST_F(GridSortFilter, ClickingAnotherColumnSortsItAscending) {
  Fill({"b", "a", "c"});
  grid.HeaderClicked(0);
  // Column 1 reads another key, so it starts ascending instead of toggling the previous order.
  grid.HeaderClicked(1);  // full names "B user", ...: another key
  EXPECT_TRUE(grid.SortOrder().ascending);
  EXPECT_EQ(grid.SortOrder().key, kFullNameKey);
}

TEST_F(GridSortFilter, SortingKeepsSelectionAndCurrentItem) {
  Fill({"c", "a", "b"});
  grid.SelectRow(0);  // "c"
  // Selection and current row follow the item: c moves from row 0 to row 2.
  grid.SortByKey(kNameKey, true);
  EXPECT_EQ(grid.ItemIndex(), 2);
  EXPECT_EQ(grid.SelectedRows(), std::vector<int>{2});
  EXPECT_EQ(grid.Selected()->GetStr(kNameKey), "c");
}

TEST_F(GridSortFilter, SortWaitsForTheEndOfAnUpdate) {
  Fill({"b", "a"});
  grid.BeginUpdate();
  grid.SortByKey(kNameKey, true);
  EXPECT_EQ(Names(), (std::vector<std::string>{"b", "a"}));
  grid.EndUpdate();
  // The order asked for during the update was not remembered either.
  EXPECT_FALSE(grid.SortOrder().sorted);

  // With an order set outside an update, the added "0" and the item renamed to "z" take their
  // sorted places at EndUpdate, and these changes mark the grid changed.
  grid.SortByKey(kNameKey, true);
  grid.BeginUpdate();
  grid.Add().SetStr(kNameKey, "0");
  grid.Items(0).SetStr(kNameKey, "z");
  grid.EndUpdate();
  EXPECT_EQ(Names(), (std::vector<std::string>{"0", "b", "z"}));
  EXPECT_TRUE(grid.Changed());
}

TEST_F(GridSortFilter, GridsKeepTheirOwnOrderUnlessGivenOneToShare) {
  TSortOrder shared;
  // a and b keep their order in the shared TSortOrder, so sorting a shows in b; c has its own
  // order, still unsorted.
  TDataGrid a(&shared), b(&shared), c;
  a.AddColumn().key = kNameKey;
  a.SortByKey(kNameKey, false);
  EXPECT_EQ(b.SortOrder().key, kNameKey);
  EXPECT_FALSE(b.SortOrder().ascending);
  EXPECT_FALSE(c.SortOrder().sorted);
}

struct FilterCase {
  const char* what;
  TColumnKind kind;
  int column;  // cell clicked with Alt, in row 0
  std::vector<std::string> visible;
};

class AltClickFilter : public GridFixture, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(AltClickFilter, LeavesRowsEqualToTheCellAndEscapeShowsAllAgain) {
  const FilterCase& c = GetParam();
  // The rows differ in case and a trailing blank, so as text "X" and "x " do not equal "x".
  Fill({"x", "X", "x ", "x", "y"});
  // Column 2 holds integers: 7 for the rows named exactly "x", else 1. Column 3 a flag: true for
  // "x" and "X".
  for (int i = 0; i < grid.Count(); ++i) {
    TDataItem& item = grid.Items(i);
    item.SetInt(kQuotaKey, item.GetStr(kNameKey) == "x" ? 7 : 1);
    item.SetBool(kEnabledKey, item.GetStr(kNameKey) == "x" || item.GetStr(kNameKey) == "X");
  }
  grid.Column(c.column).kind = c.kind;
  // The Alt click on row 0 adds a condition equal to that cell: "x" as text, 7 as integer, true as
  // flag. A kind outside the known ones hides every row.
  EXPECT_EQ(grid.ClickCell(0, c.column, kAlt), TClickResult::kFiltered);
  EXPECT_EQ(Names(), c.visible) << c.what;
  // RemoveLastCondition answers true only while a condition is left to remove; with none it
  // answers false.
  EXPECT_TRUE(grid.RemoveLastCondition());
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_FALSE(grid.RemoveLastCondition());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AltClickFilter,
    ::testing::Values(FilterCase{"text exactly, with case", TColumnKind::kText, 0, {"x", "x"}},
                      FilterCase{"integer", TColumnKind::kInteger, 2, {"x", "x"}},
                      FilterCase{"check box flag", TColumnKind::kCheck, 3, {"x", "X", "x"}},
                      FilterCase{"flag", TColumnKind::kFlag, 3, {"x", "X", "x"}},
                      FilterCase{"other kinds never match", static_cast<TColumnKind>(9), 0, {}}));

TEST_F(GridSortFilter, ConditionsAddUpAndHiddenRowsLeaveTheSelection) {
  Fill({"ann", "anna", "bob", "ANNIE"});
  grid.SelectRow(2);  // bob
  grid.MoveTo(3, kShift);
  ASSERT_EQ(grid.SelCount(), 2);
  TDataCondition contains;
  contains.key = kNameKey;
  contains.match = TDataCondition::TMatch::kContains;
  // The contains match ignores case, so "aNn" matches ann, anna and ANNIE.
  contains.text = "aNn";
  grid.AddCondition(contains);
  EXPECT_EQ(Names(), (std::vector<std::string>{"ann", "anna", "ANNIE"}));
  // bob is hidden: a Delete must not take it along.
  EXPECT_EQ(grid.SelCount(), 1);
  EXPECT_EQ(grid.SelectedRows(), std::vector<int>{2});
  contains.text = "ie";
  // Only ANNIE contains both "aNn" and "ie".
  grid.AddCondition(contains);
  EXPECT_EQ(Names(), std::vector<std::string>{"ANNIE"});
  grid.ClearConditions();
  EXPECT_EQ(grid.RowCount(), 4);
}

// A filter run again after the items changed in any way must see the change.
struct RefilterCase {
  const char* what;
  void (*change)(TDataGrid& grid);
  std::vector<std::string> visible;
};

class RefilterAfterChange : public GridFixture,
                            public ::testing::WithParamInterface<RefilterCase> {};

TEST_P(RefilterAfterChange, SeesTheItemsAsTheyAreNow) {
  Fill({"ann", "bob", "cid"});
  TDataCondition with_n;
  with_n.key = kNameKey;
  with_n.match = TDataCondition::TMatch::kContains;
  with_n.text = "n";
  grid.AddCondition(with_n);
  ASSERT_EQ(Names(), std::vector<std::string>{"ann"});
  // At first only ann contains "n"; each change below is followed by an explicit Refilter.
  GetParam().change(grid);
  grid.Refilter();
  EXPECT_EQ(Names(), GetParam().visible) << GetParam().what;
}

// Clearing ann's data hides it, and deleting item 0 removes ann and leaves no name with "n".
// Sorting descending puts dan before ann. After Clear the condition still holds, so zed stays
// hidden and only ned shows.
INSTANTIATE_TEST_SUITE_P(
    Changes, RefilterAfterChange,
    ::testing::Values(RefilterCase{"a text set directly",
                                   [](TDataGrid& g) { g.Items(1).SetStr(kNameKey, "bonn"); },
                                   {"ann", "bonn"}},
                      RefilterCase{"an item assigned from a working copy",
                                   [](TDataGrid& g) {
                                     TSepDataContainer copy;
                                     copy.SetStr(kNameKey, "nick");
                                     g.Items(2).Assign(&copy);
                                   },
                                   {"ann", "nick"}},
                      RefilterCase{"an item cleared", [](TDataGrid& g) { g.Items(0).Clear(); }, {}},
                      RefilterCase{"items sorted the other way",
                                   [](TDataGrid& g) {
                                     g.Items(2).SetStr(kNameKey, "dan");
                                     g.SortByKey(kNameKey, false);
                                   },
                                   {"dan", "ann"}},
                      RefilterCase{"an item deleted", [](TDataGrid& g) { g.Delete(0); }, {}},
                      RefilterCase{"an item added",
                                   [](TDataGrid& g) { g.Add().SetStr(kNameKey, "nat"); },
                                   {"ann", "nat"}},
                      RefilterCase{"the grid cleared and filled again",
                                   [](TDataGrid& g) {
                                     g.Clear();
                                     g.Add().SetStr(kNameKey, "zed");
                                     g.Add().SetStr(kNameKey, "ned");
                                   },
                                   {"ned"}}));

TEST_F(GridSortFilter, AddedItemsAreFilteredUnlessUpdating) {
  Fill({"a"});
  TDataCondition only_b;
  only_b.key = kNameKey;
  only_b.text = "b";
  grid.AddCondition(only_b);
  EXPECT_EQ(grid.RowCount(), 0);
  // Add filters the new item at once, while it still holds no name; setting the name afterwards
  // does not re-run the filter.
  grid.Add().SetStr(kNameKey, "b");
  // Added empty, so filtered out at once; a re-filter shows it once it holds "b".
  EXPECT_EQ(grid.RowCount(), 0);
  grid.Refilter();
  EXPECT_EQ(grid.RowCount(), 1);
}

}  // namespace
}  // namespace quillon

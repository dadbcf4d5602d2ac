// Selection by clicks and cursor moves, check-box propagation, deletion and item focus.
#include <gtest/gtest.h>

#include "editing/grid/tests/grid_fixture.h"

namespace quillon {
namespace {

using namespace testing_grid;

// Rows a to f sit at rows 0 to 5, with nothing sorted or filtered.
class GridSelection : public GridFixture {
 protected:
  GridSelection() { Fill({"a", "b", "c", "d", "e", "f"}); }
};

// One step of a click-and-move script and the selection it leaves.
struct SelectionStep {
  // shift holds the modifier flags (kNoShift, kShift, kCtrl); anchor and end are the rows the grid
  // must report after the step.
  enum { kClick, kMove } action;
  int row;
  unsigned shift;
  std::vector<int> selected;
  int anchor;
  int end;  // -1: no end
};

struct SelectionScript {
  const char* what;
  std::vector<SelectionStep> steps;
};

class SelectionScripts : public GridSelection,
                         public ::testing::WithParamInterface<SelectionScript> {};

TEST_P(SelectionScripts, LeaveTheExpectedRowsAnchorAndEnd) {
  const SelectionScript& script = GetParam();
  int n = 0;
  for (const SelectionStep& step : script.steps) {
    // A click goes to column 0, the name column, so it never toggles a check box; a move takes the
    // keyboard path.
    if (step.action == SelectionStep::kClick)
      grid.ClickCell(step.row, 0, step.shift);
    else
      grid.MoveTo(step.row, step.shift);
    SCOPED_TRACE(std::string(script.what) + ", step " + std::to_string(++n));
    EXPECT_EQ(grid.SelectedRows(), step.selected);
    EXPECT_EQ(grid.SelCount(), static_cast<int>(step.selected.size()));
    EXPECT_EQ(grid.AnchorRow(), step.anchor);
    EXPECT_EQ(grid.EndRow(), step.end);
  }
}

using S = SelectionStep;
// In the shift-click script the range is redrawn from anchor 2 each time, and a shift click to row
// 0 puts the end before the anchor. A shift move to 99 stops at the last row, 5. A ctrl click sets
// the anchor to the toggled row and drops the end, and deselecting the only selected row leaves
// anchor -1. After a ctrl click there is no previous range to shrink, so the shift range 2..4 is
// added to row 0.
INSTANTIATE_TEST_SUITE_P(
    Scripts, SelectionScripts,
    ::testing::Values(SelectionScript{"plain click selects alone",
                                      {{S::kClick, 2, kNoShift, {2}, 2, 2},
                                       {S::kClick, 4, kNoShift, {4}, 4, 4}}},
                      SelectionScript{"shift click shrinks the previous range",
                                      {{S::kClick, 2, kNoShift, {2}, 2, 2},
                                       {S::kClick, 5, kShift, {2, 3, 4, 5}, 2, 5},
                                       {S::kClick, 3, kShift, {2, 3}, 2, 3},
                                       {S::kClick, 0, kShift, {0, 1, 2}, 2, 0}}},
                      SelectionScript{"shift moves grow and shrink from the anchor",
                                      {{S::kMove, 3, kNoShift, {3}, 3, 3},
                                       {S::kMove, 4, kShift, {3, 4}, 3, 4},
                                       {S::kMove, 5, kShift, {3, 4, 5}, 3, 5},
                                       {S::kMove, 4, kShift, {3, 4}, 3, 4},
                                       {S::kMove, 99, kShift, {3, 4, 5}, 3, 5}}},
                      SelectionScript{"ctrl click toggles and drops the end",
                                      {{S::kClick, 1, kNoShift, {1}, 1, 1},
                                       {S::kClick, 3, kCtrl, {1, 3}, 3, -1},
                                       {S::kClick, 1, kCtrl, {3}, 3, -1},
                                       {S::kClick, 3, kCtrl, {}, -1, -1}}},
                      SelectionScript{"shift after ctrl keeps rows outside the new range",
                                      {{S::kClick, 0, kNoShift, {0}, 0, 0},
                                       {S::kClick, 2, kCtrl, {0, 2}, 2, -1},
                                       {S::kClick, 4, kShift, {0, 2, 3, 4}, 2, 4}}},
                      SelectionScript{"a click outside the rows clears",
                                      {{S::kClick, 1, kNoShift, {1}, 1, 1},
                                       {S::kClick, 3, kShift, {1, 2, 3}, 1, 3},
                                       {S::kClick, -1, kNoShift, {}, -1, -1}}}));

TEST_F(GridSelection, EveryMouseClickFiresSelChanged) {
  int fired = 0;
  grid.OnSelChanged = [&] { ++fired; };
  // A second click on the same row and a click outside the rows still fire; only the key move does
  // not.
  grid.ClickCell(1, 0, kNoShift);
  grid.ClickCell(1, 0, kNoShift);
  grid.ClickCell(-1, 0, kNoShift);
  grid.MoveTo(2, kNoShift);  // keys do not
  EXPECT_EQ(fired, 3);
}

TEST_F(GridSelection, ItemFocusNamesTheCurrentRowOnlyWhenSelected) {
  std::vector<std::string> focused;
  grid.OnItemFocus = [&](TDataItem* item) {
    focused.push_back(item ? item->GetStr(kNameKey) : "(none)");
  };
  // The focus notice passes null while nothing is current, the current item while it is selected,
  // and null again once a ctrl click deselects it or Clear empties the grid.
  grid.NotifyItemFocus();  // nothing current yet
  grid.ClickCell(2, 0, kNoShift);
  const int changes = view.current_changes;
  EXPECT_GT(changes, 0);
  grid.NotifyItemFocus();
  grid.ClickCell(2, 0, kCtrl);  // deselects the current row
  EXPECT_GT(view.current_changes, changes);
  grid.NotifyItemFocus();
  grid.Clear();
  grid.NotifyItemFocus();
  EXPECT_EQ(focused, (std::vector<std::string>{"(none)", "c", "(none)", "(none)"}));
}

TEST_F(GridSelection, SelectRowFindRowAndItemIndex) {
  grid.MoveTo(1, kNoShift);
  grid.MoveTo(3, kShift);
  // SetItemIndex replaces the shift range 1..3 with row 4 alone. FindRow compares with case and
  // selects the match. SelectRow past the rows clears the selection.
  grid.SetItemIndex(4);
  EXPECT_EQ(grid.SelectedRows(), std::vector<int>{4});
  EXPECT_EQ(grid.ItemIndex(), 4);
  EXPECT_TRUE(grid.FindRow(kNameKey, "b"));
  EXPECT_EQ(grid.ItemIndex(), 1);
  EXPECT_FALSE(grid.FindRow(kNameKey, "B"));
  grid.SelectRow(17);
  EXPECT_EQ(grid.SelCount(), 0);
}

// ---- Check boxes ----

TEST_F(GridSelection, CheckInOneOfThreeSelectedRowsSetsAllThree) {
  grid.ClickCell(1, 0, kNoShift);
  grid.ClickCell(3, 0, kShift);
  grid.Items(5).SetBool(kEnabledKey, true);  // not selected: stays
  std::vector<std::string> changed;
  grid.OnItemChange = [&](TDataItem& item, const TDataColumn& column) {
    EXPECT_EQ(column.key, kEnabledKey);
    changed.push_back(item.GetStr(kNameKey));
  };
  // Column 3 is the check box, clicked in the selected row c. Row c is toggled first and then the
  // other selected rows in row order, each reported through OnItemChange, while the selection
  // stays.
  EXPECT_EQ(grid.ClickCell(2, 3, kNoShift), TClickResult::kCheckToggled);
  for (int row : {1, 2, 3}) EXPECT_TRUE(grid.RowItem(row).GetBool(kEnabledKey)) << row;
  EXPECT_FALSE(grid.RowItem(0).GetBool(kEnabledKey));
  EXPECT_TRUE(grid.RowItem(5).GetBool(kEnabledKey));
  EXPECT_EQ(grid.SelCount(), 3);
  EXPECT_TRUE(grid.Changed());
  EXPECT_EQ(changed, (std::vector<std::string>{"c", "b", "d"}));

  // Row 1 now holds true, so clicking its box turns all three selected rows off.
  grid.ClickCell(1, 3, kNoShift);  // and back
  for (int row : {1, 2, 3}) EXPECT_FALSE(grid.RowItem(row).GetBool(kEnabledKey)) << row;
}

TEST_F(GridSelection, CheckInAnUnselectedRowSelectsItAlone) {
  grid.ClickCell(0, 0, kNoShift);
  grid.ClickCell(2, 0, kShift);
  // The shift range 0..2 is replaced by row 4 alone before its box is toggled, so only row 4
  // changes.
  grid.ClickCell(4, 3, kNoShift);
  EXPECT_EQ(grid.SelectedRows(), std::vector<int>{4});
  EXPECT_TRUE(grid.RowItem(4).GetBool(kEnabledKey));
  for (int row : {0, 1, 2}) EXPECT_FALSE(grid.RowItem(row).GetBool(kEnabledKey)) << row;
}

TEST_F(GridSelection, CopyToSelectionCopiesEveryFamilyTheSourceHolds) {
  TDataItem& source = grid.Items(0);
  source.SetStr(kQuotaKey, "10 MB");
  source.SetWide(kQuotaKey, u"ten");
  source.SetInt(kQuotaKey, 10);
  grid.SelectRow(1);
  // Rows 1 and 2 are selected. The source, row 0, is not, and row 3 keeps its integer 0.
  grid.ClickCell(2, 0, kCtrl);
  grid.CopyToSelection(source, kQuotaKey);
  for (int row : {1, 2}) {
    const TDataItem& item = grid.RowItem(row);
    EXPECT_EQ(item.GetStr(kQuotaKey), "10 MB");
    EXPECT_EQ(item.GetWide(kQuotaKey), u"ten");
    EXPECT_EQ(item.GetInt(kQuotaKey), 10);
    // The flag family was held by neither: nothing made up.
    EXPECT_FALSE(item.HasKey(FamilyKey(TKeyFamily::Bool, kQuotaKey)));
  }
  EXPECT_EQ(grid.RowItem(3).GetInt(kQuotaKey), 0);
}

// ---- Deletion ----

struct DeleteCase {
  const char* what;
  std::vector<int> selected;
  std::vector<std::string> left;
  int selected_after;
};

class DeleteSelected : public GridSelection, public ::testing::WithParamInterface<DeleteCase> {};

// Rows are selected by ctrl clicks in the case's order. Row r holds the name 'a' + r, and sorting
// the names backwards gives the firing order, last row first, whatever order the case lists.
TEST_P(DeleteSelected, FiresForEachLastFirstAndSelectsWhereTheFirstWas) {
  const DeleteCase& c = GetParam();
  grid.ClearSelection();
  for (int row : c.selected) grid.ClickCell(row, 0, kCtrl);
  std::vector<std::string> fired;
  grid.OnItemDelete = [&](TDataItem& item) { fired.push_back(item.GetStr(kNameKey)); };
  grid.DeleteSelected();
  std::vector<std::string> expected_fired;
  for (auto it = c.selected.rbegin(); it != c.selected.rend(); ++it)
    expected_fired.push_back(std::string(1, static_cast<char>('a' + *it)));
  std::sort(expected_fired.rbegin(), expected_fired.rend());
  EXPECT_EQ(fired, expected_fired) << c.what;
  EXPECT_EQ(Names(), c.left) << c.what;
  EXPECT_EQ(grid.Count(), static_cast<int>(c.left.size()));
  EXPECT_EQ(grid.SelectedRows(),
            c.selected_after < 0 ? std::vector<int>{} : std::vector<int>{c.selected_after});
  EXPECT_EQ(grid.ItemIndex(), c.selected_after);
  EXPECT_TRUE(grid.Changed());
}

// After a delete, the row where the first deleted row was gets selected: for {4, 0, 2} that is row
// 0, now b, and for the block 1..3 it is row 1, now e. Past the end it falls back to the new last
// row: 4 after deleting row 5 and 2 after the tail. With nothing left it is -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeleteSelected,
    ::testing::Values(DeleteCase{"one in the middle", {2}, {"a", "b", "d", "e", "f"}, 2},
                      DeleteCase{"a block: the row after it", {1, 2, 3}, {"a", "e", "f"}, 1},
                      DeleteCase{"scattered", {4, 0, 2}, {"b", "d", "f"}, 0},
                      DeleteCase{
                          "the last row: the new last row", {5}, {"a", "b", "c", "d", "e"}, 4},
                      DeleteCase{"the tail", {3, 4, 5}, {"a", "b", "c"}, 2},
                      DeleteCase{"everything", {0, 1, 2, 3, 4, 5}, {}, -1}));

TEST_F(GridSelection, DeleteWithoutSelectionDoesNothing) {
  grid.ClearSelection();
  bool fired = false;
  grid.OnItemDelete = [&](TDataItem&) { fired = true; };
  grid.DeleteSelected();
  EXPECT_FALSE(fired);
  EXPECT_EQ(grid.Count(), 6);
  // Fill reset the changed flag, so a delete that removes nothing leaves it false.
  EXPECT_FALSE(grid.Changed());
}

TEST_F(GridSelection, DeleteLeavesFilteredOutItemsAlone) {
  TDataCondition not_c;
  not_c.key = kEnabledKey;
  not_c.kind = TColumnKind::kFlag;
  // A flag condition on the enabled key hides c, the one item with that flag set, so the visible
  // rows 0..4 are a, b, d, e and f.
  grid.Items(2).SetBool(kEnabledKey, true);  // "c" hidden
  grid.AddCondition(not_c);
  grid.MoveTo(0, kNoShift);
  grid.MoveTo(4, kShift);  // every visible row
  grid.DeleteSelected();
  EXPECT_EQ(grid.Count(), 1);
  EXPECT_EQ(grid.Items(0).GetStr(kNameKey), "c");
}

TEST_F(GridSelection, ClearDropsEverythingButColumnsAndOrder) {
  grid.SortByKey(kNameKey, false);
  grid.SelectRow(1);
  grid.SetChanged(true);
  grid.Clear();
  EXPECT_EQ(grid.Count(), 0);
  EXPECT_EQ(grid.RowCount(), 0);
  EXPECT_EQ(grid.SelCount(), 0);
  EXPECT_EQ(grid.Selected(), nullptr);
  EXPECT_EQ(grid.ItemIndex(), -1);
  EXPECT_FALSE(grid.Changed());
  EXPECT_EQ(grid.ColumnCount(), 4);
  EXPECT_FALSE(grid.SortOrder().ascending);
}

TEST_F(GridSelection, DeleteByIndexForgetsTheRemovedItem) {
  grid.SelectRow(3);
  // Row 3 holds d. The selected, current item goes with it, and an index past the items is
  // ignored.
  grid.Delete(3);
  EXPECT_EQ(grid.Selected(), nullptr);
  EXPECT_EQ(grid.ItemIndex(), -1);
  EXPECT_EQ(grid.SelCount(), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c", "e", "f"}));
  grid.Delete(99);
  EXPECT_EQ(grid.Count(), 5);
}

}  // namespace
}  // namespace quillon

// The in-place editors' life cycle over a fake control, and what an edit leaves in the grid.
#include <gtest/gtest.h>

#include "editing/containers/name_coding.h"
#include "editing/grid/tests/grid_fixture.h"
#include "foundation/error.h"

namespace quillon {
namespace {

using namespace testing_grid;

const TCellRect kCell{10, 40, 100, 18};

class InplaceEditing : public GridFixture {
 protected:
  InplaceEditing() {
    Fill({"a", "b", "c"});
    grid.OnItemChange = [this](TDataItem& item, const TDataColumn&) {
      changes.push_back(item.GetStr(kNameKey));
    };
  }
  // Sets the column's editor and starts it on the row.
  template <class Editor>
  Editor& Edit(int row, int column, std::unique_ptr<Editor> editor) {
    Editor& e = *editor;
    grid.Column(column).SetEditor(std::move(editor));
    EXPECT_TRUE(grid.StartEdit(row, column, kCell));
    return e;
  }
  FakeControl& Control() { return *view.controls.back(); }

  std::vector<std::string> changes;
};

TEST_F(InplaceEditing, EnterAcceptsIntoTheItemAndTellsTheGrid) {
  auto& editor = Edit(1, 1, std::make_unique<TStringEditor>());
  EXPECT_TRUE(Control().shown);
  EXPECT_EQ(Control().place, kCell);
  EXPECT_EQ(Control().text, u"B user");
  EXPECT_EQ(grid.ActiveEditor(), &editor);
  Control().text = u"Bea Smith";
  EXPECT_TRUE(editor.KeyPressed(TEditorKey::kEnter));
  EXPECT_FALSE(Control().shown);
  EXPECT_EQ(grid.RowItem(1).GetStr(kFullNameKey), "Bea Smith");
  EXPECT_TRUE(grid.RowItem(1).Modified());
  EXPECT_TRUE(grid.Changed());
  EXPECT_EQ(changes, std::vector<std::string>{"b"});
  EXPECT_EQ(view.focus_taken, 1);
  EXPECT_EQ(grid.ActiveEditor(), nullptr);
}

TEST_F(InplaceEditing, EscapeLeavesItemAndGridUnchanged) {
  auto& editor = Edit(1, 1, std::make_unique<TStringEditor>());
  Control().text = u"typed";
  EXPECT_TRUE(editor.KeyPressed(TEditorKey::kEscape));
  EXPECT_EQ(grid.RowItem(1).GetStr(kFullNameKey), "B user");
  EXPECT_FALSE(grid.RowItem(1).Modified());
  EXPECT_FALSE(grid.Changed());
  EXPECT_TRUE(changes.empty());
  EXPECT_FALSE(Control().shown);
  EXPECT_EQ(view.focus_taken, 1);
}

TEST_F(InplaceEditing, AcceptingAnUnchangedValueChangesNothing) {
  auto& editor = Edit(1, 1, std::make_unique<TStringEditor>());
  editor.KeyPressed(TEditorKey::kEnter);
  EXPECT_FALSE(grid.Changed());
  EXPECT_TRUE(changes.empty());
}

struct KeyCase {
  TEditorShape shape;
  TEditorKey key;
  bool taken;
  bool finished;
};

class EditorKeys : public InplaceEditing, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EditorKeys, EnterEndsALineEditButOnlyCtrlEnterAMemo) {
  const KeyCase& c = GetParam();
  std::unique_ptr<TInplaceEditor> editor;
  if (c.shape == TEditorShape::kMemo)
    editor = std::make_unique<TMultilineEditor>();
  else
    editor = std::make_unique<TStringEditor>();
  TInplaceEditor& e = Edit(0, 1, std::move(editor));
  EXPECT_EQ(e.KeyPressed(c.key), c.taken);
  EXPECT_EQ(!e.Editing(), c.finished);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditorKeys,
    ::testing::Values(KeyCase{TEditorShape::kLine, TEditorKey::kEnter, true, true},
                      KeyCase{TEditorShape::kLine, TEditorKey::kCtrlEnter, true, true},
                      KeyCase{TEditorShape::kLine, TEditorKey::kEscape, true, true},
                      KeyCase{TEditorShape::kMemo, TEditorKey::kEnter, false, false},
                      KeyCase{TEditorShape::kMemo, TEditorKey::kCtrlEnter, true, true},
                      KeyCase{TEditorShape::kMemo, TEditorKey::kEscape, true, true}));

TEST_F(InplaceEditing, ControlsAreAsHighAsTheirShapeNeeds) {
  struct {
    std::unique_ptr<TInplaceEditor> editor;
    int rows;
  } cases[] = {
      {std::make_unique<TStringEditor>(), 1},
      {std::make_unique<TMultilineEditor>(), 3},
      {std::make_unique<TMultilineEditorW>(nullptr), 3},
      {std::make_unique<TComboEditor>(std::vector<std::string>{"x"}, std::vector<int32_t>{1}), 5},
      {std::make_unique<TMeterEditor>(-4, 4), 1}};
  for (auto& c : cases) {
    Edit(0, 1, std::move(c.editor));
    EXPECT_EQ(Control().place.height, kCell.height * c.rows);
    grid.FinishEdit();
  }
}

TEST_F(InplaceEditing, LeavingTheControlAccepts) {
  auto& editor = Edit(0, 1, std::make_unique<TStringEditor>());
  Control().text = u"left";
  editor.FocusLost();
  EXPECT_EQ(grid.RowItem(0).GetStr(kFullNameKey), "left");
  EXPECT_FALSE(editor.Editing());
}

TEST_F(InplaceEditing, AVetoRestoresTheValueAndTheModifiedFlag) {
  auto editor = std::make_unique<TStringEditor>();
  std::string seen_in_item;
  editor->OnValidate = [&](TInplaceEditor& e) {
    seen_in_item = e.Item()->GetStr(kFullNameKey);
    return false;
  };
  bool ended_accepted = true;
  editor->OnEndEdit = [&](TInplaceEditor&, bool accepted) { ended_accepted = accepted; };
  auto& e = Edit(2, 1, std::move(editor));
  Control().text = u"bad";
  e.KeyPressed(TEditorKey::kEnter);
  EXPECT_EQ(seen_in_item, "bad");  // the validator sees the value in the item
  EXPECT_EQ(grid.RowItem(2).GetStr(kFullNameKey), "C user");
  EXPECT_FALSE(grid.RowItem(2).Modified());
  EXPECT_FALSE(ended_accepted);
  EXPECT_FALSE(grid.Changed());
  EXPECT_TRUE(changes.empty());
}

TEST_F(InplaceEditing, AnEditCopiesToTheSelectionWhenTheColumnSaysSo) {
  grid.Column(2).apply_to_selection = true;
  grid.SelectRow(0);
  grid.MoveTo(2, kShift);
  // A click on a selected row's editable cell asks for the editor instead of reselecting.
  grid.Column(2).SetEditor(std::make_unique<TStringEditor>());
  ASSERT_EQ(grid.ClickCell(1, 2, kNoShift), TClickResult::kStartEdit);
  EXPECT_EQ(grid.SelCount(), 3);
  ASSERT_TRUE(grid.StartEdit(1, 2, kCell));
  Control().text = u"42";
  grid.ActiveEditor()->KeyPressed(TEditorKey::kEnter);
  for (int row = 0; row < 3; ++row) EXPECT_EQ(grid.RowItem(row).GetStr(kQuotaKey), "42") << row;
  EXPECT_EQ(changes, (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(InplaceEditing, WithoutApplyToSelectionOnlyTheEditedRowChanges) {
  grid.SelectRow(0);
  grid.MoveTo(2, kShift);
  auto& e = Edit(1, 2, std::make_unique<TStringEditor>());
  Control().text = u"42";
  e.KeyPressed(TEditorKey::kEnter);
  EXPECT_EQ(grid.RowItem(0).GetStr(kQuotaKey), "");
  EXPECT_EQ(grid.RowItem(1).GetStr(kQuotaKey), "42");
}

TEST_F(InplaceEditing, StartingAnotherEditAcceptsTheRunningOne) {
  grid.Column(1).SetEditor(std::make_unique<TStringEditor>());
  grid.Column(2).SetEditor(std::make_unique<TStringEditor>());
  ASSERT_TRUE(grid.StartEdit(0, 1, kCell));
  FakeControl& first = Control();
  first.text = u"first";
  ASSERT_TRUE(grid.StartEdit(0, 2, kCell));
  EXPECT_FALSE(first.shown);
  EXPECT_EQ(grid.RowItem(0).GetStr(kFullNameKey), "first");
  EXPECT_EQ(grid.EditColumn(), 2);
  EXPECT_FALSE(grid.StartEdit(0, 0, kCell));  // no editor in that column
}

TEST_F(InplaceEditing, ClearingTheGridCancelsTheEdit) {
  Edit(0, 1, std::make_unique<TStringEditor>());
  Control().text = u"gone";
  grid.Clear();
  EXPECT_EQ(grid.ActiveEditor(), nullptr);
  EXPECT_FALSE(Control().shown);
  EXPECT_TRUE(changes.empty());
}

TEST_F(InplaceEditing, WideEditorsWriteTheWideTextAndItsConvertedForm) {
  grid.RowItem(0).SetWide(kFullNameKey, u"b\u00fccher.example");
  auto& e = Edit(0, 1, std::make_unique<TStringEditorW>(HostToAscii));
  EXPECT_EQ(Control().text, u"b\u00fccher.example");
  Control().text = u"m\u00fcller.example";
  e.KeyPressed(TEditorKey::kEnter);
  EXPECT_EQ(grid.RowItem(0).GetWide(kFullNameKey), u"m\u00fcller.example");
  EXPECT_EQ(grid.RowItem(0).GetStr(kFullNameKey), "xn--mller-kva.example");
}

TEST_F(InplaceEditing, ACancelledWideEditPutsBothFormsBack) {
  TDataItem& item = grid.RowItem(0);
  item.SetWide(kFullNameKey, u"w");
  item.SetModified(false);
  auto editor = std::make_unique<TStringEditorW>(HostToAscii);
  editor->OnValidate = [](TInplaceEditor&) { return false; };
  auto& e = Edit(0, 1, std::move(editor));
  Control().text = u"x";
  e.Finish(true);
  EXPECT_EQ(item.GetWide(kFullNameKey), u"w");
  EXPECT_EQ(item.GetStr(kFullNameKey), "A user");
  EXPECT_FALSE(item.Modified());
}

TEST_F(InplaceEditing, ComboShowsTheEntryOfTheIntegerAndAcceptsOnChoice) {
  grid.RowItem(0).SetInt(kQuotaKey, 20);
  auto& e = Edit(0, 2,
                 std::make_unique<TComboEditor>(std::vector<std::string>{"ten", "twenty", "thirty"},
                                                std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(Control().number, 1);
  Control().number = 2;
  e.ValueChanged();
  EXPECT_FALSE(e.Editing());
  EXPECT_EQ(grid.RowItem(0).GetInt(kQuotaKey), 30);
  EXPECT_EQ(grid.RowItem(0).GetStr(kQuotaKey), "thirty");
}

TEST_F(InplaceEditing, ComboWithoutAMatchingIntegerShowsNoEntry) {
  grid.RowItem(0).SetInt(kQuotaKey, 99);
  Edit(0, 2,
       std::make_unique<TComboEditor>(std::vector<std::string>{"ten"}, std::vector<int32_t>{10}));
  EXPECT_EQ(Control().number, -1);
}

TEST(ComboEditor, RefusesArraysOfDifferentLengths) {
  try {
    TComboEditor editor({"a", "b"}, {1});
    FAIL() << "no exception";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "String ant integer arrays must have same length");
  }
}

struct MeterCase {
  int stored_index;
  int shown;
  int chosen;
  int stored_after;
};

class MeterEditing : public InplaceEditing, public ::testing::WithParamInterface<MeterCase> {};

TEST_P(MeterEditing, ShowsTheWeightAndStoresTheChosenValueAsItsIndex) {
  const MeterCase& c = GetParam();
  grid.RowItem(0).SetInt(kQuotaKey, c.stored_index);
  auto& e = Edit(0, 2, std::make_unique<TMeterEditor>(-4, 4));
  EXPECT_EQ(Control().number, c.shown);
  Control().number = c.chosen;
  e.ValueChanged();  // a meter accepts on every change
  EXPECT_FALSE(e.Editing());
  EXPECT_EQ(grid.RowItem(0).GetInt(kQuotaKey), c.stored_after);
}

INSTANTIATE_TEST_SUITE_P(Weights, MeterEditing,
                         ::testing::Values(MeterCase{5, -2, 3, 2}, MeterCase{0, 1, -4, 7},
                                           MeterCase{3, 4, 4, 3}, MeterCase{7, -4, 1, 0}));

TEST(InplaceEditor, StartWithoutAControlRaises) {
  TStringEditor editor;
  TDataItem item;
  EXPECT_THROW(editor.Start(item, 1, kCell), Error);
  EXPECT_FALSE(editor.Editing());
}

}  // namespace
}  // namespace quillon

// The grid widget driven by mouse and keys under the offscreen platform.
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include "editing/containers/packed_values.h"
#include "editing/grid_qt/rulezzz_meter.h"
#include "editing/grid_qt/tests/grid_widget_fixture.h"

namespace quillon {
namespace {

using namespace testing_grid_qt;

class GridWidget : public GridWidgetFixture {};

// ---- In-place editing ----

TEST_F(GridWidget, ClickingASelectedRowsCellEditsItAndEnterAccepts) {
  // The click makes row 1 the selection; only a second click on a selected row's cell starts the
  // editor, and column 1 has a string editor.
  Click(1, 1);
  EXPECT_EQ(EditorWidget(), nullptr);  // the first click selects
  Click(1, 1);
  auto* edit = qobject_cast<QLineEdit*>(EditorWidget());
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(edit->isVisible());
  EXPECT_EQ(edit->text(), "bob smith");
  // The line edit is laid over the edited cell.
  EXPECT_TRUE(grid->CellRect(1, 1).contains(edit->geometry().center()));
  std::vector<std::string> changed;
  // Installed after the edit started, so it records only what accepting the edit reports.
  grid->Model().OnItemChange = [&](TDataItem& item, const TDataColumn&) {
    changed.push_back(item.GetStr(kNameKey));
  };
  edit->selectAll();
  QTest::keyClicks(edit, "Robert Smith");
  // Return writes the text into the item, sets Changed, fires OnItemChange once for bob's row and
  // gives focus back to the grid.
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_FALSE(edit->isVisible());
  EXPECT_EQ(grid->Model().RowItem(1).GetStr(kFullNameKey), "Robert Smith");
  EXPECT_TRUE(grid->Model().Changed());
  EXPECT_EQ(changed, std::vector<std::string>{"bob"});
  EXPECT_TRUE(grid->hasFocus());
}

TEST_F(GridWidget, EscapeCancelsAnInPlaceEdit) {
  Click(2, 1);
  // The click selects row 2 first, so EditCell works on the current row.
  ASSERT_TRUE(grid->EditCell(2, 1));
  auto* edit = qobject_cast<QLineEdit*>(EditorWidget());
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "typed");
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_FALSE(edit->isVisible());
  EXPECT_EQ(grid->Model().RowItem(2).GetStr(kFullNameKey), "carol smith");
  EXPECT_FALSE(grid->Model().Changed());
  // The Escape ended the edit; it did not reach the grid as "drop a filter".
  EXPECT_EQ(grid->Model().RowCount(), 8);
}

TEST_F(GridWidget, DoubleClickOnTheCurrentRowEdits) {
  Click(0, 1);
  // The click at row 0 made it current, so a double click on its editable cell opens the editor.
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(0, 1));
  EXPECT_NE(qobject_cast<QLineEdit*>(EditorWidget()), nullptr);
  int double_clicks = 0;
  grid->OnDblClick = [&] { ++double_clicks; };
  grid->Model().FinishEdit();
  // Column 0 has no editor, so the double click runs OnDblClick; the handler was set after the
  // first double click, so the count is exactly 1.
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CellCentre(0, 0));
  EXPECT_EQ(double_clicks, 1);  // no editor in the name column
}

TEST_F(GridWidget, MemoTakesEnterAsALineBreakAndCtrlEnterAccepts) {
  grid->Model().Column(1).SetEditor(std::make_unique<TMultilineEditor>());
  Click(0, 1);
  ASSERT_TRUE(grid->EditCell(0, 1));
  auto* memo = qobject_cast<QPlainTextEdit*>(EditorWidget());
  ASSERT_NE(memo, nullptr);
  // The multiline editor is three rows tall.
  EXPECT_EQ(memo->height(), grid->RowHeight() * 3);
  memo->selectAll();
  QTest::keyClicks(memo, "one");
  // A plain Return inserts a line break and leaves the memo open; only Ctrl+Return accepts.
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClicks(memo, "two");
  EXPECT_TRUE(memo->isVisible());
  QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_FALSE(memo->isVisible());
  EXPECT_EQ(grid->Model().RowItem(0).GetStr(kFullNameKey), "one\ntwo");
  // Shown on one line.
  EXPECT_EQ(grid->Model().CellText(0, 1), u"one two");
}

TEST_F(GridWidget, ListEditorAcceptsTheClickedEntry) {
  grid->Model().Column(2).SetEditor(std::make_unique<TComboEditor>(
      std::vector<std::string>{"low", "middle", "high"}, std::vector<int32_t>{1, 5, 9}));
  // Value 5 is the second entry, so the list opens on row 1; clicking row 2 stores 9, and the cell
  // then reads as its caption "high".
  grid->Model().RowItem(0).SetInt(kWeightKey, 5);
  Click(0, 2);
  ASSERT_TRUE(grid->EditCell(0, 2));
  auto* list = qobject_cast<QListWidget*>(EditorWidget());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->currentRow(), 1);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list->visualItemRect(list->item(2)).center());
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(grid->Model().RowItem(0).GetInt(kWeightKey), 9);
  EXPECT_EQ(grid->Model().RowItem(0).GetStr(kWeightKey), "high");
}

TEST_F(GridWidget, MeterEditorStoresTheClickedWeight) {
  grid->Model().Column(2).SetEditor(std::make_unique<TMeterEditor>(-4, 4));
  grid->Model().RowItem(3).SetInt(kWeightKey, 5);  // -2
  Click(3, 2);
  ASSERT_TRUE(grid->EditCell(3, 2));
  auto* meter = qobject_cast<TRulezzzMeter*>(EditorWidget());
  ASSERT_NE(meter, nullptr);
  EXPECT_EQ(meter->Value(), -2);
  // The squares fit the cell: its height at most.
  EXPECT_LE(meter->height(), grid->RowHeight());
  const int square = meter->SquareSize();
  // With 0 skipped, the range -4..4 gives eight squares: -4, -3, -2, -1, 1, 2, 3, 4. The click
  // falls one pixel into square 6, which is 3.
  QTest::mouseClick(meter, Qt::LeftButton, Qt::NoModifier, QPoint(6 * square + 1, square / 2));
  EXPECT_FALSE(meter->isVisible());
  EXPECT_EQ(grid->Model().RowItem(3).GetInt(kWeightKey), MeterToIndex(3));
}

TEST_F(GridWidget, LeavingAnEditForAnotherRowAcceptsIt) {
  Click(0, 1);
  ASSERT_TRUE(grid->EditCell(0, 1));
  auto* edit = qobject_cast<QLineEdit*>(EditorWidget());
  ASSERT_NE(edit, nullptr);
  // The text is set without Return, so the click on another row must accept it.
  edit->setText("kept");
  Click(4, 0);
  EXPECT_EQ(grid->Model().RowItem(0).GetStr(kFullNameKey), "kept");
  EXPECT_EQ(Selected(), std::vector<int>{4});
}

// ---- Mouse ----

TEST_F(GridWidget, CheckBoxClickChangesEveryRowOfAMultipleSelection) {
  Click(1, 0);
  // Shift extends from the anchor row 1 to row 3, and Ctrl adds row 5 without dropping the others.
  Click(3, 0, Qt::ShiftModifier);
  Click(5, 0, Qt::ControlModifier);
  ASSERT_EQ(Selected(), (std::vector<int>{1, 2, 3, 5}));
  // A check box click on a selected row sets the box on all four selected rows, from false to
  // true.
  Click(2, 3);
  for (int row = 0; row < 8; ++row) {
    const bool expected = row == 1 || row == 2 || row == 3 || row == 5;
    EXPECT_EQ(grid->Model().RowItem(row).GetBool(kEnabledKey), expected) << row;
  }
  EXPECT_TRUE(grid->Model().Changed());
  // Row 6 was not selected: the click selects it alone and sets only its box, and row 1 keeps its
  // value.
  Click(6, 3);  // an unselected row: alone
  EXPECT_EQ(Selected(), std::vector<int>{6});
  EXPECT_TRUE(grid->Model().RowItem(6).GetBool(kEnabledKey));
  EXPECT_TRUE(grid->Model().RowItem(1).GetBool(kEnabledKey));
}

TEST_F(GridWidget, HeaderClicksSortAscendingThenDescending) {
  // Renamed so that ascending order puts bob first and zoe last; the click point is 5 pixels
  // inside the first section.
  grid->Model().RowItem(0).SetStr(kNameKey, "zoe");
  QHeaderView* header = grid->Header();
  const QPoint name(header->sectionViewportPosition(0) + 5, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, name);
  EXPECT_EQ(NameAt(0), "bob");
  EXPECT_EQ(NameAt(7), "zoe");
  EXPECT_EQ(header->sortIndicatorSection(), 0);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, name);
  EXPECT_EQ(NameAt(0), "zoe");
  EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(GridWidget, CtrlClickOnALinkFollowsIt) {
  std::vector<std::u16string> links;
  grid->Model().OnLinkClick = [&](TDataItem&, const std::u16string& link) {
    links.push_back(link);
  };
  const QRect cell = grid->CellRect(2, 4);
  const QFontMetrics metrics = grid->fontMetrics();
  const int text_left = cell.x() + grid->TextOffset(grid->Model().Column(4));
  // TextOffset places the point where the grid paints text, and the width of "staff, ad" lands
  // inside "admins". A Ctrl+click follows the link on release.
  const QPoint on_admins(text_left + metrics.horizontalAdvance("staff, ad"), cell.center().y());
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, on_admins);
  const QPoint on_staff(text_left + 1, cell.center().y());
  // Without Ctrl the same link text is not followed, so only "admins" is reported.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, on_staff);  // no Ctrl
  EXPECT_EQ(links, std::vector<std::u16string>{u"admins"});
}

TEST_F(GridWidget, AltClickFiltersAndEscapeShowsAllAgain) {
  // Row 4's groups cell now differs from every other row's, so filtering by it leaves one row, and
  // Escape drops that one condition.
  grid->Model().RowItem(4).SetStr(kGroupsKey, "staff");
  Click(4, 4, Qt::AltModifier);
  EXPECT_EQ(grid->Model().RowCount(), 1);
  Key(Qt::Key_Escape);
  EXPECT_EQ(grid->Model().RowCount(), 8);
}

TEST_F(GridWidget, ItemFocusFiresShortlyAfterTheCurrentRowSettles) {
  std::vector<std::string> focused;
  grid->Model().OnItemFocus = [&](TDataItem* item) {
    focused.push_back(item ? item->GetStr(kNameKey) : "(none)");
  };
  // The first Down selects row 0, so three Downs end on row 2, carol. OnItemFocus fires once,
  // after the timer, for the settled row, not once per move.
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  EXPECT_TRUE(focused.empty());  // not yet: the timer runs
  QTRY_COMPARE_WITH_TIMEOUT(focused.size(), size_t{1}, 1000);
  EXPECT_EQ(focused[0], "carol");
}

// ---- Keys ----

TEST_F(GridWidget, KeysMoveAndExtendTheSelection) {
  // Page Down moves by one row less than the rows in view, and by at least one.
  const int page = std::max(1, grid->VisibleRowCount() - 1);
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::vector<int> selected;
  } steps[] = {
      {Qt::Key_Down, Qt::NoModifier, {0}},
      {Qt::Key_Down, Qt::NoModifier, {1}},
      {Qt::Key_Down, Qt::ShiftModifier, {1, 2}},
      {Qt::Key_Down, Qt::ShiftModifier, {1, 2, 3}},
      {Qt::Key_Up, Qt::ShiftModifier, {1, 2}},
      {Qt::Key_Left, Qt::NoModifier, {1, 2}},
      {Qt::Key_Right, Qt::NoModifier, {1, 2}},
      {Qt::Key_End, Qt::NoModifier, {7}},
      {Qt::Key_Home, Qt::ShiftModifier, {0, 1, 2, 3, 4, 5, 6, 7}},
      {Qt::Key_Home, Qt::NoModifier, {0}},
      {Qt::Key_PageDown, Qt::NoModifier, {page}},
      {Qt::Key_PageUp, Qt::NoModifier, {0}},
      {Qt::Key_Up, Qt::NoModifier, {0}},
  };
  int n = 0;
  for (const auto& step : steps) {
    // The first Down selects row 0 from no current row; Left and Right leave the selection as it
    // was; Shift+Home after End extends from row 7 to row 0; Up on row 0 stays there.
    Key(step.key, step.modifiers);
    EXPECT_EQ(Selected(), step.selected) << "step " << ++n;
  }
}

TEST_F(GridWidget, KeysReachChecksEditorsAndTheWholeList) {
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  // Down, Down, Shift+Down leave rows 1 and 2 selected with row 2 current, so Space sets both
  // boxes and F2 edits row 2.
  Key(Qt::Key_Space);  // rows 1 and 2 selected: both change
  EXPECT_TRUE(grid->Model().RowItem(1).GetBool(kEnabledKey));
  EXPECT_TRUE(grid->Model().RowItem(2).GetBool(kEnabledKey));
  EXPECT_FALSE(grid->Model().RowItem(0).GetBool(kEnabledKey));
  Key(Qt::Key_F2);
  auto* edit = qobject_cast<QLineEdit*>(EditorWidget());
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "carol smith");  // the current row, in the editable column
  QTest::keyClick(edit, Qt::Key_Escape);
  // The Escape went to the editor, so Ctrl+A reaches the grid and selects all 8 rows.
  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(grid->Model().SelCount(), 8);
}

TEST_F(GridWidget, MovingPastTheVisibleRowsScrolls) {
  Key(Qt::Key_End);
  const int last = grid->Model().RowCount() - 1;
  // After End the last row lies within the visible rows, and RowAt maps its cell centre back to
  // it, so geometry and scrolling agree.
  EXPECT_GE(last, grid->FirstVisibleRow());
  EXPECT_LT(last, grid->FirstVisibleRow() + grid->VisibleRowCount());
  EXPECT_EQ(grid->RowAt(grid->CellRect(last, 0).center().y()), last);
}

TEST_F(GridWidget, DeleteKeyRunsThePagesDelete) {
  // What a list page does with its grid's keys: Delete runs its delete action.
  std::vector<std::string> deleted;
  grid->Model().OnItemDelete = [&](TDataItem& item) { deleted.push_back(item.GetStr(kNameKey)); };
  // OnKeyDown sees each key first: returning true keeps Delete from the grid, and returning false
  // lets the grid handle every other key.
  grid->OnKeyDown = [&](QKeyEvent& event) {
    if (event.key() != Qt::Key_Delete) return false;
    grid->Model().DeleteSelected();
    return true;
  };
  Click(6, 0);
  Click(7, 0, Qt::ShiftModifier);
  Key(Qt::Key_Delete);
  // The selected rows are deleted from the last up; after rows 6 and 7 of 8 go, row 5 is the last
  // row and becomes the selection.
  EXPECT_EQ(deleted, (std::vector<std::string>{"heidi", "grace"}));
  EXPECT_EQ(grid->Model().RowCount(), 6);
  EXPECT_EQ(Selected(), std::vector<int>{5});  // the new last row
}

TEST_F(GridWidget, TypingSearchesTheFirstColumn) {
  // "gr" matches only grace, row 6. A key 100 ticks later continues the same search as "gra"; 400
  // ticks after that, "d" starts a new search and finds dave.
  clock.SetTicks(1000);
  QTest::keyClicks(grid.get(), "gr");
  EXPECT_EQ(Selected(), std::vector<int>{6});
  clock.SetTicks(1100);
  QTest::keyClicks(grid.get(), "a");  // "gra": still grace
  EXPECT_EQ(Selected(), std::vector<int>{6});
  clock.SetTicks(1500);  // a pause: a new search
  QTest::keyClicks(grid.get(), "d");
  EXPECT_EQ(Selected(), std::vector<int>{3});
  EXPECT_EQ(grid->Model().SearchText(), u"d");
}

// ---- Painting ----

TEST_F(GridWidget, PaintsSelectionAndOddRows) {
  // Row 1 is an odd row and row 2 gets selected; the focus is cleared before the viewport is
  // grabbed.
  grid->SetOddColoring(true);
  Click(2, 0);
  grid->clearFocus();
  const QImage image = grid->viewport()->grab().toImage();
  // A point inside the name cell but right of its text.
  auto colour_at = [&](int row) {
    const QRect cell = grid->CellRect(row, 0);
    // Near the cell's right edge, past the short name text, the pixel shows only the row
    // background.
    return image.pixelColor(QPoint(cell.right() - 2, cell.top() + 1));
  };
  EXPECT_EQ(colour_at(1), QColor(0xF0, 0xF0, 0xF0));
  EXPECT_EQ(colour_at(0), grid->palette().color(QPalette::Base));
  EXPECT_EQ(colour_at(2), grid->palette().color(QPalette::Highlight));
}

// ---- Meter ----

class Meter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }
};

TEST_F(Meter, AClickSetsTheValueUnderThePointerAndReportsIt) {
  TRulezzzMeter meter;
  meter.SetRange(-4, 4);
  meter.show();
  // Eight 10-pixel squares for -4..4 without 0, so x 15 is square 1 (-3) and x 45 is square 4 (1).
  EXPECT_EQ(meter.size(), QSize(80, 10));
  std::vector<int> reported;
  QObject::connect(&meter, &TRulezzzMeter::valueChanged,
                   [&](int value) { reported.push_back(value); });
  QTest::mouseClick(&meter, Qt::LeftButton, Qt::NoModifier, QPoint(15, 5));
  // The same square again leaves the value unchanged and emits no valueChanged.
  QTest::mouseClick(&meter, Qt::LeftButton, Qt::NoModifier, QPoint(15, 5));  // same: no report
  QTest::mouseClick(&meter, Qt::LeftButton, Qt::NoModifier, QPoint(45, 5));
  QTest::keyClick(&meter, Qt::Key_Left);  // 1 - 1 skips 0
  EXPECT_EQ(reported, (std::vector<int>{-3, 1, -1}));
}

TEST_F(Meter, PaintsTheFilledSquaresInTheirColours) {
  TRulezzzMeter meter;
  meter.SetRange(-4, 4);
  meter.SetSquareSize(12);
  meter.SetValue(-2);
  const QImage image = meter.grab().toImage();
  // With 12-pixel squares, square n is centred at 12n + 6. At -2, squares 2 and 3 (-2 and -1) are
  // filled, and square 1 (-3) is not.
  auto centre = [&](int n) { return image.pixelColor(n * 12 + 6, 6); };
  EXPECT_EQ(centre(2), meter.SuxxxColor());  // -2
  EXPECT_EQ(centre(3), meter.SuxxxColor());  // -1
  EXPECT_NE(centre(1), meter.SuxxxColor());  // -3
  EXPECT_NE(centre(4), meter.RulezzzColor());
  meter.SetValue(4);
  const QImage full = meter.grab().toImage();
  // At 4 the last square, index 7, is filled in the other colour.
  EXPECT_EQ(full.pixelColor(7 * 12 + 6, 6), meter.RulezzzColor());
  EXPECT_EQ(meter.RulezzzColor(), QColor(0, 240, 0));
  EXPECT_EQ(meter.SuxxxColor(), QColor(240, 0, 0));
}

}  // namespace
}  // namespace quillon

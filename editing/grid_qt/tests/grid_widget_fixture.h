/*
 * Builds one shown TSimpleGrid for every test: five columns keyed 1 to 5, an in-place string
 * editor on the full name column, the groups column marked as links, and eight rows filled inside
 * one update. Every row's modified flag and then the model's changed flag are cleared, so a test
 * that checks Changed() sees only its own edits. The helpers turn a row and column into viewport
 * points for clicks and send keys to the grid itself, and the manual clock lets tests set the
 * incremental search's timing.
 */
#pragma once
// A shown grid of users under the offscreen platform: name (text), full name (text, edited in
// place), weight (meter), enabled (check box), groups (links).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "editing/grid_qt/editor_controls.h"
#include "editing/grid_qt/simple_grid.h"
#include "platform/clock.h"
#include "testsupport/qt/qt_application.h"

namespace quillon::testing_grid_qt {

// Items store their cells under these keys and each column names one, so tests read and write
// cells through them.
inline constexpr int32_t kNameKey = 1;
inline constexpr int32_t kFullNameKey = 2;
inline constexpr int32_t kWeightKey = 3;
inline constexpr int32_t kEnabledKey = 4;
inline constexpr int32_t kGroupsKey = 5;

using quillon::testing::EnsureApplication;

class GridWidgetFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureApplication(); }

  GridWidgetFixture() {
    grid = std::make_unique<TSimpleGrid>(nullptr, &clock);
    TDataGrid& model = grid->Model();
    const struct {
      int32_t key;
      const char16_t* caption;
      TColumnKind kind;
    } columns[] = {{kNameKey, u"Name", TColumnKind::kText},
                   {kFullNameKey, u"Full name", TColumnKind::kText},
                   {kWeightKey, u"Weight", TColumnKind::kInteger},
                   {kEnabledKey, u"On", TColumnKind::kCheck},
                   {kGroupsKey, u"Groups", TColumnKind::kText}};
    for (const auto& c : columns) {
      TDataColumn& column = model.AddColumn();
      column.key = c.key;
      column.kind = c.kind;
      column.SetCaption(c.caption);
      // Four 90-pixel columns and one 30-pixel check column come to 390 pixels, within the
      // 420-pixel width set below.
      column.SetWidth(c.kind == TColumnKind::kCheck ? 30 : 90);
    }
    model.Column(1).SetEditor(std::make_unique<TStringEditor>());
    model.Column(4).links = true;
    model.BeginUpdate();
    for (const char* name : {"alice", "bob", "carol", "dave", "eve", "frank", "grace", "heidi"}) {
      TDataItem& item = model.Add();
      item.SetStr(kNameKey, name);
      item.SetStr(kFullNameKey, std::string(name) + " smith");
      item.SetStr(kGroupsKey, "staff, admins");
      item.SetModified(false);
    }
    model.EndUpdate();
    model.SetChanged(false);
    // Four rows plus 80 pixels for the header and frame: eight rows do not fit, so End and Page
    // Down must scroll.
    grid->resize(420, 8 * grid->RowHeight() / 2 + 80);  // some rows out of view
    grid->show();
    // Waits until the window is exposed so that geometry and painting are real before a test
    // starts.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    grid->setFocus();
  }

  // CellRect is in viewport coordinates, so clicks go to the viewport, while keys go to the grid
  // widget, whose keyPressEvent handles them.
  QPoint CellCentre(int row, int column) const { return grid->CellRect(row, column).center(); }
  void Click(int row, int column, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, CellCentre(row, column));
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(grid.get(), key, modifiers);
  }
  std::string NameAt(int row) const { return grid->Model().RowItem(row).GetStr(kNameKey); }
  std::vector<int> Selected() const { return grid->Model().SelectedRows(); }
  // The focused widget of the running in-place editor, or nullptr.
  QWidget* EditorWidget() const {
    TInplaceEditor* editor = grid->Model().ActiveEditor();
    // nullptr when no in-place editor runs; tests cast the result to the editor's widget type.
    return editor ? QtEditorWidget(editor->Control()) : nullptr;
  }

  // Declared before grid so it is built first and destroyed last, since the grid keeps its
  // address.
  platform::ManualClock clock;
  std::unique_ptr<TSimpleGrid> grid;
};

}  // namespace quillon::testing_grid_qt

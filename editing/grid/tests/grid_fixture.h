/*
 * Builds a four-column grid of users hooked to a view that counts the grid's notices and hands out
 * fake editor controls, for the grid tests to share. Fill loads rows inside one update, leaving
 * the items unmodified and the changed flag reset, so a test starts clean. Names reads the visible
 * rows in their shown order.
 */
#pragma once
// A grid of users: name (text), full name (text), quota (integer), enabled (check box).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editing/grid/data_grid.h"

namespace quillon::testing_grid {

inline constexpr int32_t kNameKey = 1;
inline constexpr int32_t kFullNameKey = 2;
inline constexpr int32_t kQuotaKey = 3;
inline constexpr int32_t kEnabledKey = 4;

// A view that records what the model told it and makes fake editor controls.
class FakeControl : public TEditorControl {
 public:
  void ShowAt(const TCellRect& rect) override {
    shown = true;
    place = rect;
  }
  void Hide() override { shown = false; }
  std::u16string Text() const override { return text; }
  void SetText(std::u16string_view value) override { text = value; }
  int Number() const override { return number; }
  void SetNumber(int value) override { number = value; }

  bool shown = false;
  TCellRect place;
  std::u16string text;
  int number = 0;
};

class RecordingView : public TGridView {
 public:
  void CurrentChanged() override { ++current_changes; }
  void TakeFocus() override { ++focus_taken; }
  // The grid takes ownership of the returned control; the raw pointer kept in controls lets a test
  // drive and inspect it afterwards.
  std::unique_ptr<TEditorControl> MakeEditorControl(TInplaceEditor&) override {
    auto control = std::make_unique<FakeControl>();
    controls.push_back(control.get());
    return control;
  }
  int current_changes = 0;
  int focus_taken = 0;
  std::vector<FakeControl*> controls;
};

class GridFixture : public ::testing::Test {
 protected:
  GridFixture() {
    grid.SetView(&view);
    grid.AddColumn().key = kNameKey;
    grid.AddColumn().key = kFullNameKey;
    grid.AddColumn().key = kQuotaKey;
    TDataColumn& enabled = grid.AddColumn();
    enabled.key = kEnabledKey;
    enabled.kind = TColumnKind::kCheck;
  }

  void Fill(const std::vector<std::string>& names) {
    grid.BeginUpdate();
    for (const std::string& name : names) {
      TDataItem& item = grid.Add();
      item.SetStr(kNameKey, name);
      // The full name is the name's first letter upper-cased plus " user", so "bob" gives "B
      // user".
      item.SetStr(kFullNameKey, std::string(1, static_cast<char>(std::toupper(name[0]))) + " user");
      item.SetModified(false);
    }
    grid.EndUpdate();
    // Resetting the flag after the update lets tests check that only their own actions mark the
    // grid changed.
    grid.SetChanged(false);
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int row = 0; row < grid.RowCount(); ++row)
      names.push_back(grid.RowItem(row).GetStr(kNameKey));
    return names;
  }

  // The view is declared before the grid, so it is built first and destroyed last; it outlives the
  // grid that points at it.
  RecordingView view;
  TDataGrid grid;
};

}  // namespace quillon::testing_grid

#pragma once
// The record grid's model: rows of data containers shown through a filter and a sort order, with
// a selection, check-box cells that change many rows at once, link cells, incremental search and
// in-place editing. Everything here is plain C++; the widget (editing/grid_qt/simple_grid.h)
// paints it and forwards input to it, and tests drive it directly.
//
// Items and rows: the grid owns its items (TDataItem) in item order. The visible rows are the
// items that meet every filter condition, in item order; sorting reorders the items themselves
// (moving pointers, never copying an item). A row number is a position among the visible rows;
// an item index a position among all items.
//
// Selection: each item carries its selected flag, so a selection survives sorting, filtering
// (rows that a filter hides are deselected, since what cannot be seen must not be deleted or
// changed) and focus changes. The anchor (Selected()) is where Shift ranges start from; the end is
// where the last range ended; the current row is the focused one (ItemIndex()).
//
// Events are std::function members; they fire from the calls that the view forwards.
//
// Deriving: pages do not derive from the grid; they fill it, set its columns and handle its
// events. A view implements TGridView to hear about changes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editing/containers/sep_data_container.h"
#include "editing/grid/cell_text.h"
#include "editing/grid/incremental_search.h"
#include "editing/grid/inplace_editor.h"

namespace quillon {

class TDataGrid;

// A grid row's data: a container with separate key spaces and a selected flag.
class TDataItem : public TSepDataContainer {
 public:
  bool Selected() const { return selected_; }

  void Changed(int32_t key) override;
  void Clear() override;
  void Assign(const TDataContainer* source) override;
  // Counts every change of any item's values, so that what grids keep of the items' texts knows
  // when it is out of date.
  static uint64_t EditCount() { return edit_count_; }

 protected:
  std::unique_ptr<TDataContainer> NewInstance() const override;

 private:
  friend class TDataGrid;
  static inline uint64_t edit_count_ = 0;
  bool selected_ = false;
  int index_ = -1;  // position in the grid's item list (renumbered when the grid says so)
};

// What a column shows. Kinds beyond Text draw nothing of their own (owner-drawn columns use them);
// the kind also decides how a filter condition taken from one of its cells compares.
enum class TColumnKind : int { kCheck = 0, kText = 1, kInteger = 2, kFlag = 3 };

class TDataColumn {
 public:
  int Index() const { return index_; }
  // Image drawn before the text from the view's image list, -1 for none.
  int image_index = -1;
  // The container key shown in the column.
  int32_t key = 0;
  TColumnKind kind = TColumnKind::kText;
  // Text columns: the text is a comma-separated list of links (Ctrl+click follows one).
  bool links = false;
  // An accepted in-place edit is copied to every selected row.
  bool apply_to_selection = false;
  // Drawn by the view's owner-draw handler.
  bool owner_draw = false;

  const std::u16string& Caption() const { return caption_; }
  void SetCaption(std::u16string caption);
  int Width() const { return width_; }
  void SetWidth(int width);

  // The in-place editor (owned); none means the column is not edited in place.
  TInplaceEditor* Editor() const { return editor_.get(); }
  void SetEditor(std::unique_ptr<TInplaceEditor> editor);

 private:
  friend class TDataGrid;
  explicit TDataColumn(TDataGrid* grid, int index) : grid_(grid), index_(index) {}
  TDataGrid* grid_;
  int index_;
  std::u16string caption_;
  int width_ = 64;
  std::unique_ptr<TInplaceEditor> editor_;
};

// A filter condition: the rows whose value under key matches.
struct TDataCondition {
  enum class TMatch {
    kEquals,    // by kind: kText texts exactly, kInteger integers, kCheck and kFlag flags;
                // other kinds never match
    kContains,  // the 8-bit text contains `text`, ASCII letters compared without case (a quick
                // filter box)
  };
  int32_t key = 0;
  TColumnKind kind = TColumnKind::kText;
  TMatch match = TMatch::kEquals;
  std::string text;
  int32_t number = 0;
  bool flag = false;
};

// A sort key and direction. Each grid has its own unless grids are given one to share.
struct TSortOrder {
  bool sorted = false;  // false until the first sort
  int32_t key = 0;
  bool ascending = true;
};

// Modifier keys held with a click or key.
enum TShiftState : unsigned { kNoShift = 0, kShift = 1, kCtrl = 2, kAlt = 4 };

// What a click on a cell did, so the view knows what to do next.
enum class TClickResult {
  kNone,          // nothing (left outside the rows, or a click the grid ignores)
  kSelected,      // the selection changed
  kStartEdit,     // the view should StartEdit the clicked cell (its rect is the view's)
  kCheckToggled,  // a check-box cell changed
  kFiltered,      // a condition was added from the cell
};

// What the model tells its view. Every method has an empty default.
class TGridView {
 public:
  virtual ~TGridView() = default;
  // The rows (count or order) changed.
  virtual void RowsChanged() {}
  // Cell values or the selection changed: repaint.
  virtual void Repaint() {}
  // The columns or their captions or widths changed.
  virtual void ColumnsChanged() {}
  virtual void ScrollToRow(int /*row*/) {}
  // The current row changed: the view starts its short item-focus timer, whose end calls
  // TDataGrid::NotifyItemFocus (so OnItemFocus fires once after a quick run of moves).
  virtual void CurrentChanged() {}
  // The item-focus timer is no longer wanted.
  virtual void StopFocusTimer() {}
  // An in-place edit ended: the grid's widget takes the focus back.
  virtual void TakeFocus() {}
  // The control for an editor that has none yet.
  virtual std::unique_ptr<TEditorControl> MakeEditorControl(TInplaceEditor& /*editor*/) {
    return nullptr;
  }
};

class TDataGrid {
 public:
  // sort_order: shared with other grids when given, else the grid keeps its own.
  // clock: for the incremental search's pause (the system clock when none).
  explicit TDataGrid(TSortOrder* sort_order = nullptr, const platform::Clock* clock = nullptr);
  ~TDataGrid();
  TDataGrid(const TDataGrid&) = delete;
  TDataGrid& operator=(const TDataGrid&) = delete;

  void SetView(TGridView* view) { view_ = view; }

  // ---- Events ----
  // After the current row settles: its item if that row is selected, else nullptr (also when the
  // grid has no rows).
  std::function<void(TDataItem* item)> OnItemFocus;
  // After each mouse click on the grid.
  std::function<void()> OnSelChanged;
  // Before a selected item is removed by DeleteSelected.
  std::function<void(TDataItem& item)> OnItemDelete;
  // After a cell's value changed through the grid (an accepted in-place edit, a check-box
  // toggle, and each row the new value was copied to).
  std::function<void(TDataItem& item, const TDataColumn& column)> OnItemChange;
  // Ctrl+click on a link: the row's item and the link's text, trimmed, never empty.
  std::function<void(TDataItem& item, const std::u16string& link)> OnLinkClick;

  // ---- Items ----
  // Ends any in-place edit, stops the focus timer, drops every item, row and the selection, and
  // clears the changed flag. Conditions and the sort order stay.
  void Clear();
  // A new empty item at the end; sets the changed flag and re-filters unless updating.
  TDataItem& Add();
  // Removes the item at an item index (nothing when out of range).
  void Delete(int index);
  int Count() const { return static_cast<int>(items_.size()); }
  TDataItem& Items(int index) const { return *items_[index]; }
  // Hold re-sorting and re-filtering; the last EndUpdate sorts again by the remembered order,
  // re-filters and sets the changed flag.
  void BeginUpdate() { ++update_lock_; }
  void EndUpdate();
  bool Updating() const { return update_lock_ > 0; }

  // ---- Columns ----
  // A new text column with no image and no editor.
  TDataColumn& AddColumn();
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  TDataColumn& Column(int index) const { return *columns_[index]; }

  // ---- Rows ----
  int RowCount() const { return static_cast<int>(rows_.size()); }
  TDataItem& RowItem(int row) const { return *items_[rows_[row]]; }
  // The visible row of an item, -1 when it is filtered out or not in this grid.
  int RowOf(const TDataItem* item) const;
  // What a cell shows (cell_text.h).
  std::u16string CellText(int row, int column) const;

  // ---- Filter ----
  const std::vector<TDataCondition>& Conditions() const { return conditions_; }
  void AddCondition(TDataCondition condition);
  // Removes the last added condition; false when there is none.
  bool RemoveLastCondition();
  void ClearConditions();
  // Rebuilds the visible rows from all items in item order.
  void Refilter();
  bool Matches(const TDataItem& item) const;

  // ---- Sort ----
  const TSortOrder& SortOrder() const { return *sort_order_; }
  void SortByColumn(int column, bool ascending);
  // Nothing while updating. Otherwise remembers the order, sorts the items by the key's 8-bit
  // texts compared without case (equal texts keep their order) and re-filters.
  void SortByKey(int32_t key, bool ascending);
  // A header click: descending when the column's key is the current key in ascending order,
  // else ascending.
  void HeaderClicked(int column);

  // ---- Selection and current row ----
  // The anchor row's item, or nullptr.
  TDataItem* Selected() const { return anchor_; }
  int SelCount() const { return sel_count_; }
  bool RowSelected(int row) const { return RowItem(row).selected_; }
  // The current row, -1 when none.
  int ItemIndex() const { return RowOf(current_); }
  // Clears the selection and selects the row (as SelectRow).
  void SetItemIndex(int row) { SelectRow(row); }
  // The rows selected, in row order.
  std::vector<int> SelectedRows() const;
  int AnchorRow() const { return RowOf(anchor_); }
  // Where the last Shift range ended, -1 when none.
  int EndRow() const { return RowOf(end_); }
  void ClearSelection();
  // Selects the row alone, makes it the anchor, the end and the current row, and scrolls to it.
  // A row out of range clears the selection.
  void SelectRow(int row);
  // Selects alone the first visible row whose 8-bit text under key equals value; false when none.
  bool FindRow(int32_t key, std::string_view value);
  // A mouse press on a cell (row -1: outside the rows).
  TClickResult ClickCell(int row, int column, unsigned shift);
  // The cursor moved to row (arrows, Page Up/Down, Home/End): with Shift the range from the
  // anchor grows or shrinks, else the row is selected alone.
  void MoveTo(int row, unsigned shift);

  // ---- Cells ----
  // Toggles a check-box cell as a plain click does: a row that is not selected becomes the
  // selection alone; a row selected with others gives its new value to all of them.
  void ToggleCheck(int row, int column);
  // Copies the key's 8-bit text, wide text, integer and flag from source to every selected item.
  void CopyToSelection(const TDataItem& source, int32_t key);
  // Alt+click: adds the condition that the column equals the cell, and re-filters.
  void FilterByCell(int row, int column);

  // ---- Deletion ----
  // With a selection: fires OnItemDelete and removes each selected item, last first; then selects
  // the row where the highest deleted row was (or the last row).
  void DeleteSelected();

  // ---- Incremental search ----
  // A typed character; characters up to the blank are ignored (false). Selects alone the first
  // row, from the current row down and then from the top, whose first column's shown text begins
  // with the text typed so far; false when none does (the typed text is forgotten then).
  bool TypeChar(char16_t ch);
  const std::u16string& SearchText() const { return search_.Text(); }

  // ---- Links ----
  // The link of a link cell under x (pixels from the cell's left), given how the view measures
  // the shown text; nothing outside a link.
  std::optional<TLinkSpan> LinkAt(int row, int column, int x, const TTextMeasure& measure) const;
  // Ctrl+click released on a link cell: fires OnLinkClick when a non-empty link is under x.
  bool ClickLink(int row, int column, int x, const TTextMeasure& measure);

  // ---- In-place editing ----
  // Starts the column's editor on the row's cell; false when the column has none or the row does
  // not exist.
  bool StartEdit(int row, int column, const TCellRect& cell);
  // Ends a running edit, accepting it.
  void FinishEdit();
  TInplaceEditor* ActiveEditor() const { return active_editor_; }
  // The column of the running edit, -1 when none.
  int EditColumn() const { return edit_column_; }

  // ---- State ----
  // Set by any change of rows or cell values made through the grid; pages clear it.
  bool Changed() const { return changed_; }
  void SetChanged(bool value) { changed_ = value; }
  // Fires OnItemFocus for the current row (the view's focus timer ends here).
  void NotifyItemFocus();

 private:
  friend class TDataColumn;
  friend class TInplaceEditor;
  void EditEnded(TInplaceEditor& editor, TDataItem& item, bool changed);
  void CopyCell(const TDataItem& source, const TDataColumn& column);
  void SortItems();
  void SetCurrent(TDataItem* item);
  void SetSelected(TDataItem& item, bool selected);
  void SelectRange(int from, int to, bool selected);
  // The 8-bit texts of one key for every item, in item order, copied into one block: filtering
  // a long list again (a quick filter box) reads them in one sweep instead of visiting every
  // item. Valid while no item changed (TDataItem::EditCount) and the items kept their order.
  struct TextColumn {
    int32_t key = 0;
    uint64_t edit_count = 0;
    uint64_t layout = 0;
    std::string pool;
    std::vector<uint32_t> ends;  // where each item's text ends in pool
    std::string_view Text(size_t index) const {
      const uint32_t begin = index == 0 ? 0 : ends[index - 1];
      return std::string_view(pool).substr(begin, ends[index] - begin);
    }
  };
  const TextColumn& TextsOf(int32_t key);
  bool MatchesAt(size_t index, const std::vector<const TextColumn*>& texts) const;
  void ItemChanged(TDataItem& item, const TDataColumn& column);
  void RemoveItem(int index);
  void Renumber() const;
  TGridView& View() const;

  std::vector<std::unique_ptr<TDataItem>> items_;
  std::vector<int> rows_;  // item indexes of the visible rows
  // The visible row of each item index, -1 when filtered out. Kept here rather than in the items,
  // so that filtering a long list touches no item whose texts it already holds.
  std::vector<int> item_rows_;
  mutable bool renumber_ = false;  // items moved: their index_ is out of date
  std::vector<TDataItem*> selected_items_;
  std::vector<std::unique_ptr<TDataColumn>> columns_;
  std::vector<TDataCondition> conditions_;
  std::vector<TextColumn> text_columns_;
  uint64_t layout_ = 0;  // counts changes of the item list's order and size
  TSortOrder own_sort_order_;
  TSortOrder* sort_order_;
  int update_lock_ = 0;
  bool changed_ = false;
  int sel_count_ = 0;
  TDataItem* anchor_ = nullptr;
  TDataItem* end_ = nullptr;
  TDataItem* current_ = nullptr;
  TInplaceEditor* active_editor_ = nullptr;
  int edit_column_ = -1;
  TIncrementalSearch search_;
  TGridView* view_ = nullptr;
};

}  // namespace quillon

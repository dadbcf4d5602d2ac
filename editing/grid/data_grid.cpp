/*
 * Keeps a list of owned items that a set of AND-ed conditions filters into visible rows. rows_
 * maps a row to an item position and item_rows_ maps a position back to its row, or -1 when
 * hidden. Both are emptied whenever positions move, until the next Refilter rebuilds them.
 * Selection lives both in each item's flag and in selected_items_ with sel_count_, and the anchor,
 * end and current pointers are dropped once their items are hidden or removed. An update lock
 * defers sorting and re-filtering to the outermost EndUpdate, and cached text columns are rebuilt
 * when the layout count or the edit count moves.
 */
#include "editing/grid/data_grid.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/ascii_text.h"

namespace quillon {

namespace {

// The key's 8-bit text without copying it when the container holds it as a text; scratch keeps
// a converted value alive otherwise.
std::string_view ItemText(const TDataItem& item, int32_t key, std::string& scratch) {
  // The returned view points either into the item or into scratch, so it is only good until
  // scratch is reused by the next call.
  if (auto text = item.StringView(FamilyKey(TKeyFamily::Str, key))) return *text;
  scratch = item.GetStr(key);
  return scratch;
}

// upper_needle is already in upper case.
bool ContainsNoCase(std::string_view text, std::string_view upper_needle) {
  // An empty needle matches every text, including an empty one.
  if (upper_needle.empty()) return true;
  if (text.size() < upper_needle.size()) return false;
  // The last position where the needle still fits: a 5-character text and a 3-character needle are
  // tried at positions 0 to 2.
  const size_t last = text.size() - upper_needle.size();
  const char first = upper_needle[0];
  for (size_t i = 0; i <= last; ++i) {
    if (UpperAscii(text[i]) != first) continue;
    size_t j = 1;
    while (j < upper_needle.size() && UpperAscii(text[i + j]) == upper_needle[j]) ++j;
    if (j == upper_needle.size()) return true;
  }
  return false;
}

// The value families that CopyToSelection carries from the source item to each other selected
// item; other families are not copied.
constexpr TKeyFamily kCopiedFamilies[] = {TKeyFamily::Str, TKeyFamily::Wide, TKeyFamily::Int,
                                          TKeyFamily::Bool};

}  // namespace

std::unique_ptr<TDataContainer> TDataItem::NewInstance() const {
  return std::make_unique<TDataItem>();
}

// Every change counts as an edit, and TextsOf compares TDataItem::EditCount() with the count saved
// in a cached column to decide when to rebuild it.
void TDataItem::Changed(int32_t key) {
  TSepDataContainer::Changed(key);
  ++edit_count_;
}

void TDataItem::Clear() {
  TSepDataContainer::Clear();
  ++edit_count_;
}

void TDataItem::Assign(const TDataContainer* source) {
  TSepDataContainer::Assign(source);
  ++edit_count_;
}

// ---- Columns ----

void TDataColumn::SetCaption(std::u16string caption) {
  caption_ = std::move(caption);
  grid_->View().ColumnsChanged();
}

void TDataColumn::SetWidth(int width) {
  // A negative width is stored as 0.
  width_ = width < 0 ? 0 : width;
  grid_->View().ColumnsChanged();
}

void TDataColumn::SetEditor(std::unique_ptr<TInplaceEditor> editor) {
  // A running editor for this column is finished before the assignment frees it.
  if (editor_ && grid_->active_editor_ == editor_.get()) editor_->Finish(false);
  editor_ = std::move(editor);
}

// ---- Grid ----

TDataGrid::TDataGrid(TSortOrder* sort_order, const platform::Clock* clock)
    : sort_order_(sort_order ? sort_order : &own_sort_order_), search_(clock) {}

TDataGrid::~TDataGrid() {
  // An editor still running must not call back into a grid being destroyed.
  if (active_editor_) {
    TInplaceEditor* editor = active_editor_;
    active_editor_ = nullptr;
    editor->grid_ = nullptr;
    editor->Finish(false);
  }
}

// Without a view, calls go to a shared default view, so every method can call View() without
// checking.
TGridView& TDataGrid::View() const {
  static TGridView none;
  return view_ ? *view_ : none;
}

// The running editor is finished first because it refers to an item that is about to be freed.
// Columns and conditions are kept.
void TDataGrid::Clear() {
  if (active_editor_) active_editor_->Finish(false);
  View().StopFocusTimer();
  items_.clear();
  text_columns_.clear();
  // A new layout count makes every cached text column rebuild on its next use.
  ++layout_;
  rows_.clear();
  item_rows_.clear();
  selected_items_.clear();
  sel_count_ = 0;
  anchor_ = end_ = current_ = nullptr;
  search_.Reset();
  changed_ = false;
  View().RowsChanged();
}

// While updating, the new item stays out of the rows until EndUpdate re-filters. Add never sorts.
TDataItem& TDataGrid::Add() {
  items_.push_back(std::make_unique<TDataItem>());
  ++layout_;
  TDataItem& item = *items_.back();
  item.index_ = Count() - 1;
  changed_ = true;
  if (!Updating()) Refilter();
  return item;
}

void TDataGrid::Delete(int index) {
  // An index out of range is ignored.
  if (index < 0 || index >= Count()) return;
  if (active_editor_ && active_editor_->Item() == items_[index].get())
    active_editor_->Finish(false);
  RemoveItem(index);
  changed_ = true;
  Refilter();
}

// The caller must have checked the index. The item is deselected first so that sel_count_ and
// selected_items_ stay in step. Later items' cached positions are one too high, hence the
// renumbering flag.
void TDataGrid::RemoveItem(int index) {
  TDataItem* item = items_[index].get();
  SetSelected(*item, false);
  if (anchor_ == item) anchor_ = nullptr;
  if (end_ == item) end_ = nullptr;
  if (current_ == item) current_ = nullptr;
  items_.erase(items_.begin() + index);
  ++layout_;
  renumber_ = true;
  // Row numbers name item positions that moved: no rows until the next re-filter.
  rows_.clear();
  item_rows_.clear();
}

void TDataGrid::EndUpdate() {
  // An EndUpdate with no matching BeginUpdate is ignored, and only the outermost one sorts and
  // re-filters.
  if (update_lock_ == 0 || --update_lock_ > 0) return;
  if (sort_order_->sorted) SortItems();
  Refilter();
  changed_ = true;
}

TDataColumn& TDataGrid::AddColumn() {
  // The new column's index is the column count before it is added.
  columns_.push_back(std::unique_ptr<TDataColumn>(new TDataColumn(this, ColumnCount())));
  View().ColumnsChanged();
  return *columns_.back();
}

// Gives -1 for null, for an item whose cached position now holds another item, or while item_rows_
// is empty after a removal or sort.
int TDataGrid::RowOf(const TDataItem* item) const {
  if (!item) return -1;
  if (renumber_) Renumber();
  const int index = item->index_;
  if (index < 0 || index >= Count() || items_[index].get() != item) return -1;
  return static_cast<size_t>(index) < item_rows_.size() ? item_rows_[index] : -1;
}

void TDataGrid::Renumber() const {
  // Positions are refreshed lazily, only when RowOf next needs them.
  for (size_t i = 0; i < items_.size(); ++i) items_[i]->index_ = static_cast<int>(i);
  renumber_ = false;
}

std::u16string TDataGrid::CellText(int row, int column) const {
  return CellDisplayText(RowItem(row), Column(column).key);
}

// ---- Filter ----

void TDataGrid::AddCondition(TDataCondition condition) {
  // Contains conditions keep their text in upper case, as ContainsNoCase requires of its needle.
  if (condition.match == TDataCondition::TMatch::kContains)
    condition.text = UpperAscii(condition.text);
  conditions_.push_back(std::move(condition));
  Refilter();
}

bool TDataGrid::RemoveLastCondition() {
  if (conditions_.empty()) return false;
  conditions_.pop_back();
  Refilter();
  return true;
}

void TDataGrid::ClearConditions() {
  conditions_.clear();
  Refilter();
}

// Each condition must hold. Exact text comparison is case-sensitive, and a kind other than text,
// integer, check or flag never matches.
bool TDataGrid::Matches(const TDataItem& item) const {
  std::string scratch;
  for (const TDataCondition& c : conditions_) {
    if (c.match == TDataCondition::TMatch::kContains) {
      if (!ContainsNoCase(ItemText(item, c.key, scratch), c.text)) return false;
      continue;
    }
    switch (c.kind) {
      case TColumnKind::kText:
        if (ItemText(item, c.key, scratch) != c.text) return false;
        break;
      case TColumnKind::kInteger:
        if (item.GetInt(c.key) != c.number) return false;
        break;
      case TColumnKind::kCheck:
      case TColumnKind::kFlag:
        if (item.GetBool(c.key) != c.flag) return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

// One cache per key: pool holds every item's text end to end and ends[i] is the offset just past
// item i's text. For texts "ab", "" and "c" the pool is "abc" and ends is {2, 2, 3}. Adding a
// cache may reallocate text_columns_, so references from earlier calls may not survive.
const TDataGrid::TextColumn& TDataGrid::TextsOf(int32_t key) {
  TextColumn* column = nullptr;
  for (TextColumn& c : text_columns_)
    if (c.key == key) column = &c;
  if (column && column->edit_count == TDataItem::EditCount() && column->layout == layout_)
    return *column;
  if (!column) {
    text_columns_.emplace_back();
    column = &text_columns_.back();
    column->key = key;
  }
  column->pool.clear();
  column->ends.resize(items_.size());
  std::string scratch;
  for (size_t i = 0; i < items_.size(); ++i) {
    // Items and their values lie apart on the heap: asking for the items a little ahead, and for
    // their values once the items are there, hides most of the wait.
    if (i + 64 < items_.size()) __builtin_prefetch(items_[i + 64].get());
    // Items 64 ahead are fetched first and their values at 32 ahead, once those items are likely
    // already cached.
    if (i + 32 < items_.size()) items_[i + 32]->Prefetch();
    column->pool += ItemText(*items_[i], key, scratch);
    column->ends[i] = static_cast<uint32_t>(column->pool.size());
  }
  column->edit_count = TDataItem::EditCount();
  column->layout = layout_;
  return *column;
}

// texts runs parallel to conditions_; a null entry marks a condition answered from the item's own
// values.
bool TDataGrid::MatchesAt(size_t index, const std::vector<const TextColumn*>& texts) const {
  for (size_t n = 0; n < conditions_.size(); ++n) {
    const TDataCondition& c = conditions_[n];
    if (!texts[n]) {
      // Not a text condition: the item itself answers.
      const TDataItem& item = *items_[index];
      if (c.kind == TColumnKind::kInteger) {
        if (item.GetInt(c.key) != c.number) return false;
      } else if (c.kind == TColumnKind::kCheck || c.kind == TColumnKind::kFlag) {
        if (item.GetBool(c.key) != c.flag) return false;
      } else {
        return false;
      }
      continue;
    }
    const std::string_view text = texts[n]->Text(index);
    if (c.match == TDataCondition::TMatch::kContains ? !ContainsNoCase(text, c.text)
                                                     : text != c.text)
      return false;
  }
  return true;
}

void TDataGrid::Refilter() {
  rows_.clear();
  rows_.reserve(items_.size());
  // Contains conditions always compare text, whatever the column kind.
  auto by_text = [](const TDataCondition& c) {
    return c.match == TDataCondition::TMatch::kContains || c.kind == TColumnKind::kText;
  };
  // Brought up to date first, then pointed at: making one may move the others.
  for (const TDataCondition& c : conditions_)
    if (by_text(c)) TextsOf(c.key);
  std::vector<const TextColumn*> texts;
  for (const TDataCondition& c : conditions_)
    texts.push_back(by_text(c) ? &TextsOf(c.key) : nullptr);
  // Every item starts hidden at -1, and only matching items get a row.
  item_rows_.assign(items_.size(), -1);
  for (size_t i = 0; i < items_.size(); ++i) {
    if (conditions_.empty() || MatchesAt(i, texts)) {
      item_rows_[i] = static_cast<int>(rows_.size());
      rows_.push_back(static_cast<int>(i));
    }
  }
  // What the filter hides leaves the selection.
  if (sel_count_ > 0) {
    // Works on a copy because SetSelected erases from selected_items_ during the loop.
    const std::vector<TDataItem*> selected = selected_items_;
    for (TDataItem* item : selected)
      if (RowOf(item) < 0) SetSelected(*item, false);
  }
  // Pointers to items that are no longer visible are dropped.
  if (RowOf(anchor_) < 0) anchor_ = nullptr;
  if (RowOf(end_) < 0) end_ = nullptr;
  if (RowOf(current_) < 0) current_ = nullptr;
  View().RowsChanged();
}

// ---- Sort ----

void TDataGrid::SortByColumn(int column, bool ascending) {
  if (column < 0 || column >= ColumnCount()) return;
  SortByKey(Column(column).key, ascending);
}

void TDataGrid::SortByKey(int32_t key, bool ascending) {
  // While updating, the request is dropped entirely: the sort order is not recorded either.
  if (Updating()) return;
  sort_order_->sorted = true;
  sort_order_->key = key;
  sort_order_->ascending = ascending;
  SortItems();
  Refilter();
}

// Folding is ASCII-only. Stable sorting keeps the earlier order among equal texts in both
// directions. When one text is a prefix of another, the shorter comes first: "AB" before "ABC".
void TDataGrid::SortItems() {
  // Each text is folded once into one pool, the pool's slices are sorted, and the item pointers
  // are put into that order: comparisons touch no container and allocate nothing.
  struct Slice {
    uint32_t offset;
    uint32_t length;
    uint32_t index;
  };
  const int32_t key = sort_order_->key;
  std::string pool;
  std::vector<Slice> slices;
  slices.reserve(items_.size());
  std::string scratch;
  for (size_t i = 0; i < items_.size(); ++i) {
    const std::string_view text = ItemText(*items_[i], key, scratch);
    slices.push_back({static_cast<uint32_t>(pool.size()), static_cast<uint32_t>(text.size()),
                      static_cast<uint32_t>(i)});
    for (char c : text) pool.push_back(UpperAscii(c));
  }
  // Taken once the pool is complete, so it no longer moves.
  const char* base = pool.data();
  auto less = [base](const Slice& a, const Slice& b) {
    const int order = std::memcmp(base + a.offset, base + b.offset, std::min(a.length, b.length));
    return order != 0 ? order < 0 : a.length < b.length;
  };
  if (sort_order_->ascending)
    std::stable_sort(slices.begin(), slices.end(), less);
  else
    std::stable_sort(slices.begin(), slices.end(),
                     [&less](const Slice& a, const Slice& b) { return less(b, a); });
  std::vector<std::unique_ptr<TDataItem>> sorted;
  sorted.reserve(items_.size());
  // Each slice carries its item's old position, which is how the pointers are moved.
  for (const Slice& s : slices) sorted.push_back(std::move(items_[s.index]));
  items_ = std::move(sorted);
  ++layout_;
  renumber_ = true;
  rows_.clear();
  item_rows_.clear();
}

// The first click on a column sorts it ascending and a second click descending. A third click
// sorts ascending again, since the order is no longer ascending.
void TDataGrid::HeaderClicked(int column) {
  if (column < 0 || column >= ColumnCount()) return;
  const bool descending =
      sort_order_->sorted && sort_order_->ascending && sort_order_->key == Column(column).key;
  SortByColumn(column, !descending);
}

// ---- Selection ----

void TDataGrid::SetSelected(TDataItem& item, bool selected) {
  // Setting the state an item already has changes nothing, so the count and the list stay exact.
  if (item.selected_ == selected) return;
  item.selected_ = selected;
  sel_count_ += selected ? 1 : -1;
  if (selected) {
    selected_items_.push_back(&item);
  } else {
    // Mostly the last one selected goes first: search from the back.
    auto at = std::find(selected_items_.rbegin(), selected_items_.rend(), &item);
    // std::next(at).base() is the forward iterator to the same element that at points to.
    if (at != selected_items_.rend()) selected_items_.erase(std::next(at).base());
  }
}

void TDataGrid::SetCurrent(TDataItem* item) {
  if (current_ == item) return;
  current_ = item;
  View().CurrentChanged();
}

// Rows come out in row order, not in the order they were selected.
std::vector<int> TDataGrid::SelectedRows() const {
  std::vector<int> rows;
  if (sel_count_ == 0) return rows;
  for (int row = 0; row < RowCount(); ++row)
    if (RowSelected(row)) rows.push_back(row);
  return rows;
}

void TDataGrid::ClearSelection() {
  // The current item is kept, only the selection and its anchor and end are cleared.
  for (TDataItem* item : selected_items_) item->selected_ = false;
  selected_items_.clear();
  sel_count_ = 0;
  anchor_ = end_ = nullptr;
  View().Repaint();
}

void TDataGrid::SelectRow(int row) {
  ClearSelection();
  // Even for a row out of range the selection is cleared, which leaves nothing selected.
  if (row < 0 || row >= RowCount()) return;
  TDataItem& item = RowItem(row);
  SetSelected(item, true);
  anchor_ = end_ = &item;
  SetCurrent(&item);
  View().ScrollToRow(row);
}

// Only visible rows are searched, by exact 8-bit text.
bool TDataGrid::FindRow(int32_t key, std::string_view value) {
  std::string scratch;
  for (int row = 0; row < RowCount(); ++row) {
    if (ItemText(RowItem(row), key, scratch) == value) {
      SelectRow(row);
      return true;
    }
  }
  return false;
}

void TDataGrid::SelectRange(int from, int to, bool selected) {
  // The bounds may come in either order and are clamped: from 5 to 2 with 4 rows selects rows 2
  // and 3.
  if (from > to) std::swap(from, to);
  from = std::max(from, 0);
  to = std::min(to, RowCount() - 1);
  for (int row = from; row <= to; ++row) SetSelected(RowItem(row), selected);
}

// The tests run in the order Alt, Shift, Ctrl, then a plain click. OnSelChanged fires in every
// case, including a click outside the rows.
TClickResult TDataGrid::ClickCell(int row, int column, unsigned shift) {
  TClickResult result = TClickResult::kSelected;
  if (row < 0 || row >= RowCount()) {
    ClearSelection();
    result = TClickResult::kNone;
  } else if (shift & kAlt) {
    if (column >= 0 && column < ColumnCount()) {
      FilterByCell(row, column);
      result = TClickResult::kFiltered;
    } else {
      result = TClickResult::kNone;
    }
  } else if (shift & kShift) {
    MoveTo(row, kShift);
  } else if (shift & kCtrl) {
    TDataItem& item = RowItem(row);
    SetSelected(item, !item.selected_);
    // Ctrl-click breaks any Shift range. A newly selected item becomes the anchor; deselecting the
    // anchor moves it to the topmost selected row, if any.
    end_ = nullptr;
    if (item.selected_) {
      anchor_ = &item;
    } else if (anchor_ == &item) {
      anchor_ = nullptr;
      for (int r = 0; r < RowCount() && !anchor_ && sel_count_ > 0; ++r)
        if (RowSelected(r)) anchor_ = &RowItem(r);
    }
    // The item-focus answer depends on whether the current row is selected: ask again.
    if (current_ == &item) View().CurrentChanged();
    SetCurrent(&item);
    View().Repaint();
  } else {
    const bool in_column = column >= 0 && column < ColumnCount();
    // A check column toggles at once. An editor column only asks the caller to start editing when
    // the row is already selected; otherwise the row is selected.
    if (in_column && Column(column).kind == TColumnKind::kCheck) {
      ToggleCheck(row, column);
      result = TClickResult::kCheckToggled;
    } else if (in_column && Column(column).Editor() && RowSelected(row)) {
      SetCurrent(&RowItem(row));
      result = TClickResult::kStartEdit;
    } else {
      SelectRow(row);
    }
  }
  if (OnSelChanged) OnSelChanged();
  return result;
}

// The row is clamped into range. With Shift, the old anchor-to-end range is deselected and
// anchor-to-row selected: anchor at row 2, end at row 5, moving to row 3 clears rows 2 to 5, then
// selects rows 2 and 3.
void TDataGrid::MoveTo(int row, unsigned shift) {
  if (RowCount() == 0) return;
  row = std::clamp(row, 0, RowCount() - 1);
  if (!(shift & kShift)) {
    SelectRow(row);
    return;
  }
  if (!anchor_) {
    TDataItem* from = current_ ? current_ : &RowItem(row);
    SetSelected(*from, true);
    anchor_ = end_ = from;
  }
  const int anchor = RowOf(anchor_);
  if (end_) SelectRange(anchor, RowOf(end_), false);
  SelectRange(anchor, row, true);
  end_ = &RowItem(row);
  SetCurrent(end_);
  View().ScrollToRow(row);
  View().Repaint();
}

// ---- Cells ----

void TDataGrid::ToggleCheck(int row, int column) {
  if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return;
  TDataItem& item = RowItem(row);
  const TDataColumn& col = Column(column);
  // Decided before SelectRow, which would leave the item as the only selection.
  const bool with_others = item.selected_ && sel_count_ > 1;
  if (!item.selected_) SelectRow(row);
  item.SetBool(col.key, !item.GetBool(col.key));
  changed_ = true;
  if (OnItemChange) OnItemChange(item, col);
  if (with_others) CopyCell(item, col);
  View().Repaint();
}

// For each copied family the source's value is written wherever source or target has the key. So a
// target's value is replaced by whatever the source's getter returns, even if the source lacks it.
void TDataGrid::CopyToSelection(const TDataItem& source, int32_t key) {
  if (sel_count_ == 0) return;
  for (auto& target : items_) {
    if (!target->selected_ || target.get() == &source) continue;
    for (TKeyFamily family : kCopiedFamilies) {
      const int32_t stored = FamilyKey(family, key);
      if (!source.HasKey(stored) && !target->HasKey(stored)) continue;
      switch (family) {
        case TKeyFamily::Str:
          target->SetStr(key, source.GetStr(key));
          break;
        case TKeyFamily::Wide:
          target->SetWide(key, source.GetWide(key));
          break;
        case TKeyFamily::Int:
          target->SetInt(key, source.GetInt(key));
          break;
        default:
          target->SetBool(key, source.GetBool(key));
          break;
      }
    }
  }
  changed_ = true;
  View().Repaint();
}

void TDataGrid::CopyCell(const TDataItem& source, const TDataColumn& column) {
  CopyToSelection(source, column.key);
  if (!OnItemChange) return;
  // A handler may change the selection: collect the targets first.
  std::vector<TDataItem*> targets;
  for (auto& target : items_)
    if (target->selected_ && target.get() != &source) targets.push_back(target.get());
  for (TDataItem* target : targets) OnItemChange(*target, column);
}

// The condition holds the cell's text, number and flag alike; the column kind decides which one is
// compared.
void TDataGrid::FilterByCell(int row, int column) {
  if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return;
  const TDataItem& item = RowItem(row);
  const TDataColumn& col = Column(column);
  TDataCondition condition;
  condition.key = col.key;
  condition.kind = col.kind;
  condition.text = item.GetStr(col.key);
  condition.number = item.GetInt(col.key);
  condition.flag = item.GetBool(col.key);
  AddCondition(std::move(condition));
}

// ---- Deletion ----

void TDataGrid::DeleteSelected() {
  // The first selected row is noted before rows are cleared, so that a row near it can be selected
  // afterwards.
  if (sel_count_ == 0) return;
  if (active_editor_) active_editor_->Finish(true);
  int first_row = std::numeric_limits<int>::max();
  for (TDataItem* item : selected_items_) {
    const int row = RowOf(item);
    if (row >= 0) first_row = std::min(first_row, row);
  }
  // While items go the rows are out of date: the grid shows none until it re-filters.
  rows_.clear();
  item_rows_.clear();
  // The lock keeps handler calls such as Add from re-filtering while positions are still shifting.
  ++update_lock_;
  // Walking backwards, removing an item moves only positions already passed. The loop stops once
  // nothing selected is left.
  for (int i = Count() - 1; i >= 0 && sel_count_ > 0; --i) {
    if (i >= Count() || !items_[i]->selected_) continue;
    if (OnItemDelete) OnItemDelete(*items_[i]);
    // The handler may have removed items itself.
    if (i < Count() && items_[i]->selected_) RemoveItem(i);
    changed_ = true;
  }
  --update_lock_;
  for (TDataItem* item : selected_items_) item->selected_ = false;
  selected_items_.clear();
  sel_count_ = 0;
  anchor_ = end_ = nullptr;
  Refilter();
  // With 10 rows and rows 3 and 4 deleted, 8 rows remain and row 3, formerly row 5, is selected.
  if (RowCount() > 0)
    SelectRow(std::min(first_row, RowCount() - 1));
  else
    SetCurrent(nullptr);
  View().Repaint();
}

// ---- Incremental search ----

bool TDataGrid::TypeChar(char16_t ch) {
  // Blanks, control characters and a grid without columns end here without typing. The search
  // compares the accumulated text case-sensitively against the start of column 0's shown text.
  if (ch <= u' ' || ColumnCount() == 0) return false;
  const std::u16string& text = search_.Type(ch);
  const int count = RowCount();
  const int start = std::max(ItemIndex(), 0);
  const int32_t key = Column(0).key;
  // The search starts at ItemIndex() (0 when negative) and wraps around past the last row.
  for (int k = 0; k < count; ++k) {
    const int row = (start + k) % count;
    if (CellDisplayText(RowItem(row), key).starts_with(text)) {
      SelectRow(row);
      return true;
    }
  }
  // A typed text matching no row is forgotten.
  search_.Reset();
  return false;
}

// ---- Links ----

std::optional<TLinkSpan> TDataGrid::LinkAt(int row, int column, int x,
                                           const TTextMeasure& measure) const {
  if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return std::nullopt;
  const TDataColumn& col = Column(column);
  // Only text columns marked for links have links.
  if (!col.links || col.kind != TColumnKind::kText) return std::nullopt;
  return LinkAtX(CellText(row, column), x, measure);
}

bool TDataGrid::ClickLink(int row, int column, int x, const TTextMeasure& measure) {
  const std::optional<TLinkSpan> link = LinkAt(row, column, x, measure);
  if (!link || link->text.empty()) return false;
  if (OnLinkClick) OnLinkClick(RowItem(row), link->text);
  return true;
}

// ---- In-place editing ----

bool TDataGrid::StartEdit(int row, int column, const TCellRect& cell) {
  if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return false;
  TInplaceEditor* editor = Column(column).Editor();
  if (!editor) return false;
  // Any running editor is finished before the new one starts.
  if (active_editor_) active_editor_->Finish(true);
  // Finishing may have re-filtered the rows.
  if (row >= RowCount()) return false;
  // The view makes an editor's control once; it stays on the editor for later edits.
  if (!editor->Control()) editor->SetControl(View().MakeEditorControl(*editor));
  if (!editor->Control()) return false;
  active_editor_ = editor;
  edit_column_ = column;
  editor->Start(RowItem(row), Column(column).key, cell, this);
  return true;
}

void TDataGrid::FinishEdit() {
  if (active_editor_) active_editor_->Finish(true);
}

void TDataGrid::EditEnded(TInplaceEditor& editor, TDataItem& item, bool changed) {
  // The column is read before it is reset. The active editor is only cleared when this is the
  // editor that finished.
  const int column = edit_column_;
  if (active_editor_ == &editor) {
    active_editor_ = nullptr;
    edit_column_ = -1;
  }
  View().TakeFocus();
  if (!changed || column < 0) {
    View().Repaint();
    return;
  }
  const TDataColumn& col = Column(column);
  if (OnItemChange) OnItemChange(item, col);
  // The change goes to the other selected items only for columns that ask for it, and only when
  // the edited item is still selected and visible.
  if (col.apply_to_selection && item.selected_ && RowOf(&item) >= 0) CopyCell(item, col);
  changed_ = true;
  View().Repaint();
}

void TDataGrid::NotifyItemFocus() {
  // The current item is reported only while it is selected and visible; otherwise null.
  TDataItem* item = current_ && current_->selected_ && RowOf(current_) >= 0 ? current_ : nullptr;
  if (OnItemFocus) OnItemFocus(item);
}

}  // namespace quillon

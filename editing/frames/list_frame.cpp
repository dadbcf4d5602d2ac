/*
 * List pages. TDataListEditorFrame hooks itself into the grid's delete and link handlers, saves
 * modified rows, and runs a stepwise load through its TStepLoader, with Stop enabled only while a
 * load runs. TDataListDetailsEditorFrame also handles focus, selection and cell changes, and
 * listens to its panel's OnEndEdit. A panel edit ending with apply lands in a grid row marked
 * modified, and the page's Apply saves it; list_changed_, applying_, added_ and shown_ track this.
 */
#include "editing/frames/list_frame.h"

#include <algorithm>

#include "editing/containers/sep_data_container.h"

namespace quillon {

// ---- TDataListEditorFrame ----

TDataListEditorFrame::TDataListEditorFrame(TDataGrid* grid, TSortOrder* sort_order)
    : own_grid_(grid == nullptr ? std::make_unique<TDataGrid>(sort_order) : nullptr),
      grid_(grid == nullptr ? own_grid_.get() : grid),
      loader_(*grid_) {
  // The handlers capture this, which is why the destructor sets them back to nullptr on a grid
  // that may outlive the page.
  grid_->OnItemDelete = [this](TDataItem& item) { ItemDeleted(item); };
  grid_->OnLinkClick = [this](TDataItem& item, const std::u16string& link) {
    LinkClicked(item, link);
  };
  // No load runs yet; LoadInSteps enables Stop and LoadEnded disables it again.
  SetActionEnabled(TPageAction::Stop, false);
}

TDataListEditorFrame::~TDataListEditorFrame() {
  loader_.Stop();
  grid_->OnItemDelete = nullptr;
  grid_->OnLinkClick = nullptr;
}

void TDataListEditorFrame::Prepare() {
  // prepared_ keeps the columns from being added twice; the first SetObject triggers this, and a
  // grid with at least one column is then sorted by column 0.
  if (prepared_) return;
  prepared_ = true;
  SetupColumns();
  if (grid_->ColumnCount() > 0) grid_->SortByColumn(0, true);
}

void TDataListEditorFrame::SetObject(TRefObject* object) {
  Prepare();
  StopLoading();
  TMainEditorFrame::SetObject(object);
  grid_->SetChanged(false);
}

bool TDataListEditorFrame::Apply() {
  // Finishing the in-place edit first lets a cell still being typed count as a change of its item.
  grid_->FinishEdit();
  bool all_saved = true;
  for (int i = 0; i < grid_->Count(); ++i) {
    TDataItem& item = grid_->Items(i);
    if (item.Modified()) {
      if (!SaveItem(item)) {
        // Still not on the server as it is shown: the next Apply tries it again, an insert
        // staying an insert.
        all_saved = false;
        continue;
      }
      if (Loading()) {
        // The load may still come to this record (an insert, or a rename that moved it ahead
        // of where the load stands); the row shows it already.
        const std::string text = item.GetStr(kLoadedKeyKey);
        const int32_t number = item.GetInt(kLoadedKeyKey);
        // A key with empty text and a zero number is not recorded.
        if (!text.empty() || number != 0) saved_during_load_.emplace_back(text, number);
      }
    } else if (item.Stored()) {
      continue;
    }
    item.SetStored(true);
    item.SetModified(false);
  }
  // One refused save keeps the grid's changed flag, so IsModified stays true and CanLeave asks
  // again.
  if (all_saved) grid_->SetChanged(false);
  return all_saved;
}

void TDataListEditorFrame::Revert() {
  SetObject(Object());
}

std::unique_ptr<TAnchor> TDataListEditorFrame::GetAnchor() {
  // link_item_ is set only while LinkClicked runs, so during a GotoLink the followed row wins over
  // the current row.
  if (link_item_ != nullptr) return AnchorOf(*link_item_);
  const int row = grid_->ItemIndex();
  if (row >= 0) return AnchorOf(grid_->RowItem(row));
  return nullptr;
}

std::vector<TPageAction> TDataListEditorFrame::Actions() const {
  std::vector<TPageAction> actions = TMainEditorFrame::Actions();
  actions.insert(actions.end(),
                 {TPageAction::Add, TPageAction::Edit, TPageAction::Delete, TPageAction::Stop});
  return actions;
}

void TDataListEditorFrame::Execute(TPageAction action) {
  // Stop is not checked against its enabled flag; StopLoading does nothing when no load runs.
  if (action == TPageAction::Delete) {
    if (ActionEnabled(action)) grid_->DeleteSelected();
    return;
  }
  if (action == TPageAction::Stop) {
    StopLoading();
    return;
  }
  TMainEditorFrame::Execute(action);
}

void TDataListEditorFrame::LoadInSteps(TCustomSet* set, TStepLoader::TFill fill) {
  // Ending the previous load clears saved_during_load_, so keys saved during an earlier load
  // cannot hide records of this set.
  StopLoading();
  grid_->Clear();
  if (set == nullptr) return;
  loader_.Start(set, std::move(fill),
                [this](const TDataItem& item) { return SavedDuringLoad(item); });
  SetActionEnabled(TPageAction::Stop, true);
  // Only the first step runs here; the later ones come through ScheduleLoadStep and the view.
  LoadStep();
  FirstStepLoaded();
}

bool TDataListEditorFrame::LoadStep() {
  if (!Loading()) return false;
  bool more = false;
  try {
    more = loader_.Step();
  } catch (...) {
    // A throwing step still ends the load, disabling Stop and clearing the saved keys, before the
    // exception goes on.
    LoadEnded();
    throw;
  }
  if (more) {
    LoadProgress();
    ScheduleLoadStep();
  } else {
    LoadEnded();
  }
  return more;
}

void TDataListEditorFrame::StopLoading() {
  if (!Loading()) return;
  loader_.Stop();
  LoadEnded();
}

void TDataListEditorFrame::LoadEnded() {
  saved_during_load_.clear();
  SetActionEnabled(TPageAction::Stop, false);
  LoadProgress();
}

bool TDataListEditorFrame::SavedDuringLoad(const TDataItem& item) const {
  if (saved_during_load_.empty()) return false;
  const std::pair<std::string, int32_t> key(item.GetStr(kLoadedKeyKey), item.GetInt(kLoadedKeyKey));
  return std::find(saved_during_load_.begin(), saved_during_load_.end(), key) !=
         saved_during_load_.end();
}

void TDataListEditorFrame::ItemDeleted(TDataItem& item) {
  DeleteItem(item);
}

std::unique_ptr<TAnchor> TDataListEditorFrame::AnchorOf(const TDataItem&) {
  return nullptr;
}

void TDataListEditorFrame::LinkClicked(TDataItem& item, const std::u16string& link) {
  // Cleared right after the host's call, so only a GetAnchor made during GotoLink names this row.
  link_item_ = &item;
  if (Host() != nullptr) Host()->GotoLink(link);
  link_item_ = nullptr;
}

// ---- TDataListDetailsEditorFrame ----

TDataListDetailsEditorFrame::TDataListDetailsEditorFrame(
    std::unique_ptr<TDetailsEditorFrame> details, TDataGrid* grid, TSortOrder* sort_order)
    : TDataListEditorFrame(grid, sort_order), details_(std::move(details)) {
  TDataGrid& model = Grid();
  model.OnItemFocus = [this](TDataItem* item) { ItemFocused(item); };
  model.OnSelChanged = [this] { SelectionChanged(); };
  // Any cell change marks the list changed, which IsModified reports even when the grid's own flag
  // is clear.
  model.OnItemChange = [this](TDataItem&, const TDataColumn&) { list_changed_ = true; };
  details_->OnEndEdit = [this](TDetailsEditorFrame&, TSepDataContainer* record, bool is_new,
                               bool apply,
                               TSepDataContainer& work) { EditEnded(record, is_new, apply, work); };
  SetActionEnabled(TPageAction::Edit, false);
  SetActionEnabled(TPageAction::Delete, false);
}

TDataListDetailsEditorFrame::~TDataListDetailsEditorFrame() {
  TDataGrid& grid = Grid();
  grid.OnItemFocus = nullptr;
  grid.OnSelChanged = nullptr;
  grid.OnItemChange = nullptr;
  details_->OnEndEdit = nullptr;
}

void TDataListDetailsEditorFrame::SetObject(TRefObject* object) {
  TDataListEditorFrame::SetObject(object);
  // The subclass refills the grid next, which frees the rows: the panel must not keep one.
  shown_ = nullptr;
  details_->SetModified(false);
  // Clearing the panel's modified flag first keeps Edit from applying the old edit into rows that
  // are about to be freed; Edit with no record starts a new working copy.
  details_->Edit(nullptr, object);
  if (Grid().SelCount() > 0) {
    SetDetailsVisible(true);
  } else {
    SetDetailsVisible(false);
    ItemFocused(nullptr);
  }
  list_changed_ = false;
}

bool TDataListDetailsEditorFrame::Apply() {
  if (!details_->Validate(true)) return false;
  // While applying_ is set, EditEnded stores a new row in added_ instead of moving the focus, so
  // Apply shows that row only after the rows are saved.
  applying_ = true;
  added_ = nullptr;
  // Ending the panel's edit first puts the working copy into a grid row marked modified, which the
  // base Apply then saves.
  details_->Apply();
  const bool saved = TDataListEditorFrame::Apply();
  if (details_->IsNew() && added_ != nullptr) {
    // The record added from the panel is a row now: the panel and the grid's current row go
    // to it.
    ShowItem(*added_, false);
  } else if (details_->WorkCopy() != nullptr) {
    details_->Edit(details_->EditedRecord(), details_->EditedSet());
  }
  added_ = nullptr;
  if (saved) list_changed_ = false;
  applying_ = false;
  return saved;
}

bool TDataListDetailsEditorFrame::IsModified() {
  return list_changed_ || Grid().Changed() || details_->IsModified();
}

bool TDataListDetailsEditorFrame::CanLeave() {
  // An unsettled panel holds invalid changes: its own question replaces the page's save question.
  if (!details_->IsSettled()) return details_->CanLeave();
  const bool leave = TMainEditorFrame::CanLeave();
  if (leave) details_->Apply();
  return leave;
}

void TDataListDetailsEditorFrame::Revert() {
  if (IsModified()) {
    if (shown_ != nullptr) details_->Revert();
    shown_ = nullptr;
    SetObject(Object());
    list_changed_ = false;
    Grid().SelectRow(0);
    FocusGrid();
  } else if (details_->IsNew() && details_->WorkCopy() != nullptr) {
    shown_ = nullptr;
    SetObject(Object());
    FocusGrid();
  }
}

void TDataListDetailsEditorFrame::Execute(TPageAction action) {
  if (!ActionEnabled(action)) return;
  switch (action) {
    case TPageAction::Add:
      // A new record is not started while the shown row holds an unsettled edit.
      if (shown_ != nullptr && !details_->IsSettled()) return;
      SetDetailsVisible(true);
      details_->New(Object());
      return;
    case TPageAction::Edit:
      if (TDataItem* item = Grid().Selected()) ShowItem(*item, true);
      return;
    default:
      TDataListEditorFrame::Execute(action);
  }
}

void TDataListDetailsEditorFrame::ItemFocused(TDataItem* item) {
  SetActionEnabled(TPageAction::Edit, item != nullptr);
  SetActionEnabled(TPageAction::Delete, item != nullptr);
  if (item != nullptr) ShowItem(*item, false);
}

void TDataListDetailsEditorFrame::SelectionChanged() {
  const bool selected = Grid().SelCount() > 0;
  SetActionEnabled(TPageAction::Edit, selected);
  SetActionEnabled(TPageAction::Delete, selected);
  SetDetailsVisible(selected);
}

void TDataListDetailsEditorFrame::ItemDeleted(TDataItem& item) {
  TDataListEditorFrame::ItemDeleted(item);
  if (&item == details_->EditedRecord()) {
    details_->SetModified(false);
    details_->Edit(nullptr, nullptr);
    // The grid removes the row after this: it was the last one when it is the only one left.
    if (Grid().Count() == 1) {
      SetActionEnabled(TPageAction::Edit, false);
      SetActionEnabled(TPageAction::Delete, false);
      details_->New(Object());
    }
  }
  if (&item == shown_) shown_ = nullptr;
}

void TDataListDetailsEditorFrame::FirstStepLoaded() {
  TDataGrid& grid = Grid();
  // With nothing selected yet, the first row is selected, and the handlers run directly so the
  // actions and the panel follow the selection.
  if (grid.SelCount() == 0 && grid.RowCount() > 0) grid.SelectRow(0);
  SelectionChanged();
  ItemFocused(grid.Selected());
}

void TDataListDetailsEditorFrame::ShowItem(TDataItem& item, bool focus) {
  // When the panel may not be left, Edit refuses and the row shown before stays in the panel.
  if (!details_->Edit(&item, Object())) return;
  SetDetailsVisible(true);
  shown_ = &item;
  TDataGrid& grid = Grid();
  const int row = grid.RowOf(&item);
  if (row >= 0 && grid.ItemIndex() != row) grid.SelectRow(row);
  if (focus) FocusDetails();
}

void TDataListDetailsEditorFrame::SetDetailsVisible(bool visible) {
  if (details_visible_ == visible) return;
  details_visible_ = visible;
  ShowDetailsPanel(visible);
}

void TDataListDetailsEditorFrame::EditEnded(TSepDataContainer* record, bool is_new, bool apply,
                                            TSepDataContainer& work) {
  if (!apply) {
    // An edit ended without apply is taken up again from the same record with a new working copy.
    details_->Edit(record, details_->EditedSet());
    return;
  }
  TDataGrid& grid = Grid();
  grid.BeginUpdate();
  TDataItem* item;
  // A new record, or an edit with no record, becomes a new row with the stored flag cleared, so
  // SaveItem inserts it.
  if (is_new || record == nullptr) {
    item = &grid.Add();
    item->SetStored(false);
  } else {
    item = static_cast<TDataItem*>(record);
    // The working copy takes the row's stored flag before it is assigned to the row, and differing
    // values mark the list changed.
    work.SetStored(item->Stored());
    if (!work.SameValues(item)) list_changed_ = true;
  }
  item->Assign(&work);
  item->SetModified(true);
  grid.EndUpdate();
  if (is_new) {
    // During Apply the new row is left for Apply to show; otherwise the focus goes to the grid and
    // the panel takes up the row.
    if (applying_) {
      added_ = item;
    } else {
      FocusGrid();
      ShowItem(*item, false);
    }
  }
}

void TDataListDetailsEditorFrame::ShowDetailsPanel(bool) {}
void TDataListDetailsEditorFrame::FocusGrid() {}
void TDataListDetailsEditorFrame::FocusDetails() {}

}  // namespace quillon

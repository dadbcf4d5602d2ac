#pragma once
// List pages: a record grid (editing/grid) filled from the edited object, and the same with a
// details panel below the grid that edits the selected row.
//
// TDataListEditorFrame: the subclass fills the grid in its SetObject (after calling the base),
// one item per record with the stored flag set, and writes rows back in SaveItem: an update for
// a stored item, an insert for one that is not. Apply saves every modified item; an item whose
// save succeeded is marked stored and unmodified, one that was refused keeps both flags, so the
// next Apply tries it again the same way and the page stays modified.
//
// TDataListDetailsEditorFrame: the details panel (a TDetailsEditorFrame the subclass hands
// over) edits the focused row through its working copy; when that edit ends with apply, the
// working copy goes into the row (or a new row), marked modified, and only the page's Apply
// saves it.
//
// Deriving: SetupColumns adds the grid's columns (called once, before the first SetObject, after
// which the grid is sorted by its first column); AnchorOf names a row for the history. The view
// of a Qt page overrides the hooks that show the panel and move the focus.
//
// Long sets are read in steps (step_loader.h): the subclass's SetObject calls LoadInSteps with
// the set and a routine that copies one record into one item. The view runs the further steps
// (ScheduleLoadStep, LoadStep) and shows the progress (LoadProgress); Stop ends the load. An
// Apply during the load saves what was changed and the load goes on; a record it then meets
// whose row was saved meanwhile (same loaded key, key 101) is not shown twice.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editing/frames/details_frame.h"
#include "editing/frames/editor_frame.h"
#include "editing/frames/step_loader.h"
#include "editing/grid/data_grid.h"

namespace quillon {

class TDataListEditorFrame : public TMainEditorFrame {
 public:
  // grid: the model of the page's grid widget, which must outlive the page; the page keeps its
  // own (sorted by sort_order, shared with other pages when given) when there is none.
  explicit TDataListEditorFrame(TDataGrid* grid = nullptr, TSortOrder* sort_order = nullptr);
  ~TDataListEditorFrame() override;

  TDataGrid& Grid() { return *grid_; }
  // Sets up the columns and the first sort, once.
  void Prepare();

  // Ends a running load, remembers the object and clears the grid's changed flag; the subclass
  // fills the grid after.
  void SetObject(TRefObject* object) override;
  bool IsModified() override { return grid_->Changed(); }
  // Ends a running in-place edit, then saves every modified item. False when a save was
  // refused: that item stays modified and not stored, and the page stays modified.
  bool Apply() override;
  // Reads the object again.
  void Revert() override;
  bool IsSettled() override { return Validate(false) && !IsModified(); }
  bool Validate(bool) override { return true; }
  // The row whose link was followed, else the current row, else none.
  std::unique_ptr<TAnchor> GetAnchor() override;

  std::vector<TPageAction> Actions() const override;
  bool ShowsToolbar() const override { return true; }
  // Delete removes the selected rows; Stop ends a running load.
  void Execute(TPageAction action) override;

  bool Loading() const { return loader_.Loading(); }
  TStepLoader& Loader() { return loader_; }
  // Runs the next step of the load; false when none runs or this step read the last record.
  bool LoadStep();
  // Ends a running load; the rows read so far stay.
  void StopLoading();

 protected:
  // Empties the grid and reads the set into it in steps, the first one now; nothing more for no
  // set.
  void LoadInSteps(TCustomSet* set, TStepLoader::TFill fill);
  // The view runs LoadStep soon from its event loop; nothing in the base.
  virtual void ScheduleLoadStep() {}
  // After each step and when the load ends or stops: the view shows Loading() and the loader's
  // counts; nothing in the base.
  virtual void LoadProgress() {}
  // After the first step of a load.
  virtual void FirstStepLoaded() {}

  virtual void SetupColumns() {}
  // Writes the item to the server (insert when it is not stored yet); false when refused.
  virtual bool SaveItem(TDataItem& item) = 0;
  // The item is being removed from the grid.
  virtual void DeleteItem(TDataItem& item) = 0;
  // The grid's handler before a selected row is removed; calls DeleteItem.
  virtual void ItemDeleted(TDataItem& item);
  virtual std::unique_ptr<TAnchor> AnchorOf(const TDataItem& item);
  // The grid's Ctrl+click on a link: asks the host to open it, with the row remembered as the
  // place to come back to.
  void LinkClicked(TDataItem& item, const std::u16string& link);

 private:
  void LoadEnded();
  bool SavedDuringLoad(const TDataItem& item) const;

  std::unique_ptr<TDataGrid> own_grid_;
  TDataGrid* grid_;
  bool prepared_ = false;
  TDataItem* link_item_ = nullptr;
  TStepLoader loader_;
  // The loaded keys (key 101, as text and as number) of the rows saved while a load ran.
  std::vector<std::pair<std::string, int32_t>> saved_during_load_;
};

class TDataListDetailsEditorFrame : public TDataListEditorFrame {
 public:
  explicit TDataListDetailsEditorFrame(std::unique_ptr<TDetailsEditorFrame> details,
                                       TDataGrid* grid = nullptr, TSortOrder* sort_order = nullptr);
  ~TDataListDetailsEditorFrame() override;

  TDetailsEditorFrame& Details() { return *details_; }
  // The row the panel shows, or nullptr.
  TDataItem* ShownItem() const { return shown_; }
  bool DetailsVisible() const { return details_visible_; }

  // As a list page; the panel lets go of its record (the grid is about to be refilled) and is
  // shown when a row is selected.
  void SetObject(TRefObject* object) override;
  // Validates the panel (with messages), ends its edit into the grid, saves the modified rows
  // and takes up the edited record again.
  bool Apply() override;
  bool IsModified() override;
  bool IsSettled() override { return !IsModified(); }
  // A settled panel: the page's question ("Save changes?"), then the panel's edit goes into the
  // grid. Otherwise the panel's question about its invalid data.
  bool CanLeave() override;
  // Drops every change and reads the object again.
  void Revert() override;
  // Add starts a new record in the panel; Edit shows the selected row with the focus in the
  // panel.
  void Execute(TPageAction action) override;

  // The grid's handlers.
  void ItemFocused(TDataItem* item);
  void SelectionChanged();

 protected:
  void ItemDeleted(TDataItem& item) override;
  // The first row is selected and shown in the panel.
  void FirstStepLoaded() override;
  // The view's part; nothing in the base.
  virtual void ShowDetailsPanel(bool visible);
  virtual void FocusGrid();
  virtual void FocusDetails();

 private:
  void ShowItem(TDataItem& item, bool focus);
  void SetDetailsVisible(bool visible);
  void EditEnded(TSepDataContainer* record, bool is_new, bool apply, TSepDataContainer& work);

  std::unique_ptr<TDetailsEditorFrame> details_;
  TDataItem* shown_ = nullptr;
  // The row made from a new record during Apply, which the panel takes up afterwards.
  TDataItem* added_ = nullptr;
  bool list_changed_ = false;
  bool applying_ = false;
  bool details_visible_ = false;
};

}  // namespace quillon

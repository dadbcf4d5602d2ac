#pragma once
// Reading a record set into a list page's grid a step at a time, so that a long list (a domain's
// hundred thousand users over a slow connection) never holds the window: each step reads records
// for a short time inside its own read operation, adds them to the grid and returns; the window
// repaints and takes input before the next step. Every request still comes from the interface
// thread, one at a time; between steps the loader keeps only the set and the record it stopped
// at, and continues after that record.
//
// How a page uses it: TDataListEditorFrame owns one. A page's SetObject calls the base, then
// LoadInSteps(set, fill), where fill copies one record into one new grid item (its keys, the
// loaded key 101 included; the loader marks the item stored and unmodified). The first step runs
// at once, so the first rows are there when SetObject returns; the Qt list page runs the other
// steps from the event loop and shows the progress. Refresh, Revert and a new SetObject start
// over; Stop, or the page's end, ends the load, keeps the rows read so far and lets go of the set
// and the record. Headless tests call LoadStep themselves.

#include <cstdint>
#include <functional>

#include "editing/grid/data_grid.h"
#include "platform/clock.h"

namespace quillon {

class TCustomRecord;
class TCustomSet;

class TStepLoader {
 public:
  // Copies one record into one new grid item.
  using TFill = std::function<void(TCustomRecord& record, TDataItem& item)>;
  // Whether a filled item is already shown (a row saved while the load ran, which the load may
  // meet again); such an item is dropped.
  using TShown = std::function<bool(const TDataItem& item)>;

  // How long one step reads before it hands the thread back; a step reads one record at least.
  static constexpr uint32_t kStepMilliseconds = 40;

  explicit TStepLoader(TDataGrid& grid, const platform::Clock* clock = nullptr);
  ~TStepLoader();
  TStepLoader(const TStepLoader&) = delete;
  TStepLoader& operator=(const TStepLoader&) = delete;

  // Stops a running load and starts reading the set (a reference is taken) from its first
  // record; no step runs yet. The expected count is the set's record count now.
  void Start(TCustomSet* set, TFill fill, TShown shown = {});
  // Reads records into the grid until the step's time is up, the step's row limit was read, or
  // the set ends (which ends the load). True when records remain. The grid sorts and filters the
  // new rows once per step; its changed flag stays as it was.
  bool Step();
  // Ends the load; the rows read stay. Releases the set and the record.
  void Stop();

  // Bounds the records one step reads (0: only the time does); tests make steps of known size.
  void SetStepRows(int rows) { step_rows_ = rows; }

  bool Loading() const { return set_ != nullptr; }
  // Rows added since Start.
  int Rows() const { return rows_; }
  // The set's record count when the load started, at least Rows(); -1 when not known.
  int Expected() const { return expected_ < 0 ? -1 : (expected_ < rows_ ? rows_ : expected_); }

 private:
  TDataGrid& grid_;
  const platform::Clock& clock_;
  TCustomSet* set_ = nullptr;
  TCustomRecord* last_ = nullptr;
  TFill fill_;
  TShown shown_;
  int rows_ = 0;
  int expected_ = -1;
  int step_rows_ = 0;
};

}  // namespace quillon

#include "editing/frames/step_loader.h"

#include "model/custom_record.h"
#include "model/custom_set.h"

namespace quillon {
namespace {

// Ends the grid's update (sorting and filtering the new rows) and puts its changed flag back,
// however the step ends: loading rows is not an edit.
class TStepUpdate {
 public:
  explicit TStepUpdate(TDataGrid& grid) : grid_(grid), changed_(grid.Changed()) {
    grid_.BeginUpdate();
  }
  ~TStepUpdate() {
    grid_.EndUpdate();
    grid_.SetChanged(changed_);
  }
  TStepUpdate(const TStepUpdate&) = delete;
  TStepUpdate& operator=(const TStepUpdate&) = delete;

 private:
  TDataGrid& grid_;
  bool changed_;
};

}  // namespace

TStepLoader::TStepLoader(TDataGrid& grid, const platform::Clock* clock)
    : grid_(grid), clock_(clock != nullptr ? *clock : platform::SystemClock()) {}

TStepLoader::~TStepLoader() {
  Stop();
}

void TStepLoader::Start(TCustomSet* set, TFill fill, TShown shown) {
  Stop();
  rows_ = 0;
  expected_ = -1;
  if (set == nullptr) return;
  set->AddRef();
  set_ = set;
  fill_ = std::move(fill);
  shown_ = std::move(shown);
  expected_ = set_->RecordCount();
}

bool TStepLoader::Step() {
  if (set_ == nullptr) return false;
  bool more = true;
  try {
    TStepUpdate update(grid_);
    TReadOperation read(*set_);
    const uint32_t start = clock_.TickCount();
    for (int read_now = 0;;) {
      // Releases the record it continues after; the new one is where the next step goes on.
      last_ = set_->NextRecordObject(last_, true);
      if (last_ == nullptr) {
        more = false;
        break;
      }
      TDataItem& item = grid_.Add();
      fill_(*last_, item);
      item.SetStored(true);
      item.SetModified(false);
      if (shown_ && shown_(item)) {
        grid_.Delete(grid_.Count() - 1);
      } else {
        ++rows_;
      }
      ++read_now;
      if (step_rows_ > 0 && read_now >= step_rows_) break;
      if (clock_.TickCount() - start >= kStepMilliseconds) break;
    }
  } catch (...) {
    Stop();
    throw;
  }
  if (!more) Stop();
  return more;
}

void TStepLoader::Stop() {
  Release(last_);
  last_ = nullptr;
  Release(set_);
  set_ = nullptr;
  fill_ = nullptr;
  shown_ = nullptr;
}

}  // namespace quillon

#pragma once
// Opening a data set that belongs to a record: users of a domain, folders of a user, messages and
// access lists of a folder. The record names the driver of the child data set (a GUID field) and
// the parameters to open it with (a block field); the driver gets the parent chain of the record
// so that it can read fields of ancestors kept by other drivers.

#include <cstdint>
#include <vector>

#include "drivers/driver_abi.h"
#include "model/custom_record.h"
#include "model/custom_set.h"

namespace quillon {

// The parent chain of a record: its ancestors from the top, then the record itself, each with the
// field reader of its driver and its handle.
class TRecordChain {
 public:
  explicit TRecordChain(TCustomRecord& record);
  const TParentChain* Get() const { return &chain_; }

 private:
  std::vector<TParentEntry> entries_;
  TParentChain chain_{};
};

struct TChildDataSet {
  TDrvHolder* driver = nullptr;
  QHandle handle = 0;
};

// Opens the data set of `type` below the record: driver by the GUID in `guid_tag` (when the field
// is absent: `absent_guid`, or nothing when that is nil), parameters from `params_tag` (the empty
// block when absent). Handle 0 when any step finds nothing.
TChildDataSet OpenChildDataSet(TCustomRecord& record, uint32_t guid_tag, uint32_t params_tag,
                               int32_t type, const TGuid* absent_guid = nullptr);

// The same, wrapped in a set of class S whose parent is the record.
template <typename S>
S* OpenChildSet(TCustomRecord& record, uint32_t guid_tag, uint32_t params_tag, int32_t type,
                const TGuid* absent_guid = nullptr) {
  TChildDataSet child = OpenChildDataSet(record, guid_tag, params_tag, type, absent_guid);
  if (child.handle == 0) return nullptr;
  return MakeSet<S>(record.Owner()->Drivers(), child.driver, child.handle, &record);
}

}  // namespace quillon

/*
 * Opens a data set that hangs off a record, through the driver whose GUID is stored in one of the
 * record's fields. The driver gets the record's parameter block and the chain of field readers and
 * handles that leads from the outermost ancestor down to the record. A missing owner, GUID, driver
 * or handle gives the empty result instead of an error.
 */
#include "child_sets.h"

#include <algorithm>

namespace quillon {

TRecordChain::TRecordChain(TCustomRecord& record) {
  for (TCustomRecord* link = &record; link != nullptr; link = link->Parent()) {
    entries_.push_back({link->Driver()->FieldReader(), link->Handle()});
  }
  // The loop walks from the record up through its parents, so after the reverse the outermost
  // ancestor comes first and the record itself last.
  std::reverse(entries_.begin(), entries_.end());
  chain_.count = static_cast<int32_t>(entries_.size());
  // The chain points into entries_, so entries_ must not grow after this line or the pointer goes
  // stale.
  chain_.entries = entries_.data();
}

TChildDataSet OpenChildDataSet(TCustomRecord& record, uint32_t guid_tag, uint32_t params_tag,
                               int32_t type, const TGuid* absent_guid) {
  TCustomSet* owner = record.Owner();
  if (owner == nullptr || owner->Drivers() == nullptr) return {};
  std::optional<TGuid> guid = record.FindGuid(guid_tag);
  // The fallback GUID applies only when the field is absent altogether; a field of another length
  // still gives no GUID.
  if (!guid && absent_guid != nullptr && record.GetField(guid_tag) == nullptr) guid = *absent_guid;
  if (!guid) return {};
  TDrvHolder* driver = owner->Drivers()->Find(*guid);
  if (driver == nullptr) return {};
  // A copy: the field's memory is the driver's until its next call.
  const std::vector<uint8_t> params = BlockBytes(record.GetField(params_tag));
  const TRecordChain chain(record);
  const QHandle handle = driver->GetDataSetHandle(type, params.data(), chain.Get());
  if (handle == 0) return {};
  return {driver, handle};
}

}  // namespace quillon

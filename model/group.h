#pragma once
// Groups of users (data-set type 2).

#include <cstdint>
#include <string>
#include <string_view>

#include "model/custom_record.h"
#include "model/record_set.h"

namespace quillon {

class TGroup : public TCustomRecord {
 public:
  using TCustomRecord::TCustomRecord;

  enum Tag : uint32_t { kNumber = 1, kName = 2, kComment = 3, kRights = 5 };
  enum Right : int {
    kAdminister = 0,
    kBroadcastToUsers = 1,
    kBroadcastToAliases = 2,
    kBroadcastToMailLists = 3,
    kEtrnCommand = 4,
    kAtrnCommand = 5,
    kTrainAntiSpam = 6,
  };

  // Referenced by the access lists of users, domains and folders.
  int32_t Number() { return GetInt(kNumber); }
  void SetNumber(int32_t number) { SetInt(kNumber, number); }
  std::string Name() { return GetStr(kName); }
  void SetName(std::string_view name) { SetStr(kName, name); }
  std::string Comment() { return GetStr(kComment); }
  void SetComment(std::string_view text) { SetStr(kComment, text); }
  int32_t Rights() { return GetInt(kRights); }
  void SetRights(int32_t rights) { SetInt(kRights, rights); }
  bool HasRight(Right right) { return GetBit(kRights, right); }
  void SetRight(Right right, bool on) { SetBit(kRights, right, on); }
};

// Groups are keyed by name (tag 2): Find, Update and Delete take the name, which is how the storage
// drivers index stored groups. The number (tag 1) is given by the server when a group is created
// and is what access lists and memberships refer to; it is a field, not a key.
class TGroups : public TRecordSet<TGroup> {
 public:
  TGroups(TDrvList* drivers, TDrvHolder* driver, QHandle handle, TCustomRecord* parent = nullptr)
      : TRecordSet(drivers, driver, handle, kGroups, parent) {}
};

}  // namespace quillon

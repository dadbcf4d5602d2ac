/*
 * An access list entry is a record that holds an identifier text and a 32-bit rights value. Its
 * record set opens entries of the kAcls data-set type, optionally beneath a parent record.
 */
#pragma once
// Access list entries of a folder (data-set type 31, key: the identifier, tag 1).

#include <cstdint>
#include <string>
#include <string_view>

#include "model/custom_record.h"
#include "model/record_set.h"

namespace quillon {

class TAcl : public TCustomRecord {
 public:
  using TCustomRecord::TCustomRecord;

  enum Tag : uint32_t { kIdentifier = 1, kRights = 2 };

  std::string Identifier() { return GetStr(kIdentifier); }
  void SetIdentifier(std::string_view identifier) { SetStr(kIdentifier, identifier); }
  // An entry without a rights field reads as 0.
  int32_t Rights() { return GetInt(kRights); }
  void SetRights(int32_t rights) { SetInt(kRights, rights); }
};

class TAcls : public TRecordSet<TAcl> {
 public:
  // The data-set type is fixed here, so callers give only the drivers, the driver, the handle and
  // the parent.
  TAcls(TDrvList* drivers, TDrvHolder* driver, QHandle handle, TCustomRecord* parent = nullptr)
      : TRecordSet(drivers, driver, handle, kAcls, parent) {}
};

}  // namespace quillon

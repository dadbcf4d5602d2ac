/*
 * Wraps records of the global administrator data set. TGlobalAdmin reads and writes the name and
 * password fields through the base record's string accessors. TGlobalAdmins is the record set that
 * yields them, opened with the kGlobalAdmins type.
 */
#pragma once
// Global administrators (data-set type 26), found by name (tag 1).

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/password_encoding.h"
#include "model/custom_record.h"
#include "model/record_set.h"

namespace quillon {

class TGlobalAdmin : public TCustomRecord {
 public:
  using TCustomRecord::TCustomRecord;

  enum Tag : uint32_t { kName = 1, kPassword = 2 };

  std::string Name() { return GetStr(kName); }
  void SetName(std::string_view name) { SetStr(kName, name); }
  // Stored scrambled: reading unscrambles, writing scrambles.
  std::string Password() { return DecryptPassword(GetStr(kPassword)); }
  void SetPassword(std::string_view clear) { SetStr(kPassword, EncryptPassword(clear)); }
};

class TGlobalAdmins : public TRecordSet<TGlobalAdmin> {
 public:
  // The parent defaults to nil, for a set that is not opened below a record.
  TGlobalAdmins(TDrvList* drivers, TDrvHolder* driver, QHandle handle,
                TCustomRecord* parent = nullptr)
      : TRecordSet(drivers, driver, handle, kGlobalAdmins, parent) {}
};

}  // namespace quillon

#pragma once
// The driver holders known to the console, kept sorted by GUID (bytes compared one by one from
// the first as unsigned values), at most one per GUID. The list owns its holders.

#include <memory>
#include <vector>

#include "drivers/drv_holder.h"
#include "foundation/guid.h"

namespace quillon {

class TDrvList {
 public:
  TDrvList() = default;
  TDrvList(const TDrvList&) = delete;
  TDrvList& operator=(const TDrvList&) = delete;
  virtual ~TDrvList();

  // The holder with the GUID, or nil.
  TDrvHolder* Find(const TGuid& guid) const;
  // Takes the holder (leaving `holder` empty) and puts it at its place; false, leaving the holder
  // with the caller, when one with the same GUID is present.
  bool Add(std::unique_ptr<TDrvHolder>& holder);
  int Count() const { return static_cast<int>(holders_.size()); }
  TDrvHolder* Item(int index) const { return holders_.at(static_cast<size_t>(index)).get(); }
  // Frees every holder.
  virtual void Clear();

 private:
  std::vector<std::unique_ptr<TDrvHolder>> holders_;
};

}  // namespace quillon

/*
 * Keeps the holders in a vector sorted by GUID, so Find and Add both binary-search it with
 * GuidBefore; Add refuses a duplicate GUID.
 */
#include "drivers/drv_list.h"

#include <algorithm>

namespace quillon {

namespace {

bool GuidBefore(const std::unique_ptr<TDrvHolder>& holder, const TGuid& guid) {
  return holder->DriverGuid() < guid;
}

}  // namespace

TDrvList::~TDrvList() {
  TDrvList::Clear();
}

TDrvHolder* TDrvList::Find(const TGuid& guid) const {
  auto it = std::lower_bound(holders_.begin(), holders_.end(), guid, GuidBefore);
  if (it == holders_.end() || (*it)->DriverGuid() != guid) return nullptr;
  return it->get();
}

bool TDrvList::Add(std::unique_ptr<TDrvHolder>& holder) {
  if (!holder) return false;
  auto it = std::lower_bound(holders_.begin(), holders_.end(), holder->DriverGuid(), GuidBefore);
  // An equal GUID can only sit at the lower bound, so one comparison finds a duplicate; the caller
  // keeps its holder.
  if (it != holders_.end() && (*it)->DriverGuid() == holder->DriverGuid()) return false;
  holders_.insert(it, std::move(holder));
  return true;
}

void TDrvList::Clear() {
  holders_.clear();
}

}  // namespace quillon

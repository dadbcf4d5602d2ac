/*
 * Keeps the server order behind a mutex; Servers returns a copy, so a query walks a snapshot that
 * later promotions leave unchanged.
 */
#include "dns/name_server_list.h"

#include <algorithm>

namespace quillon::dns {

std::vector<uint32_t> TNameServerList::Servers() const {
  std::lock_guard lock(mutex_);
  return servers_;
}

bool TNameServerList::Contains(uint32_t server) const {
  std::lock_guard lock(mutex_);
  return std::find(servers_.begin(), servers_.end(), server) != servers_.end();
}

size_t TNameServerList::Promoted() const {
  std::lock_guard lock(mutex_);
  return promoted_;
}

void TNameServerList::NoteAnswer(uint32_t server) {
  std::lock_guard lock(mutex_);
  // Example: [A, B, C] with A promoted; NoteAnswer(C) rotates C ahead of B giving [A, C, B] and
  // promoted 2; a later answer from A or C finds nothing past the promoted prefix.
  const auto from = servers_.begin() + static_cast<ptrdiff_t>(promoted_);
  const auto found = std::find(from, servers_.end(), server);
  if (found == servers_.end()) return;
  std::rotate(from, found, found + 1);
  ++promoted_;
}

}  // namespace quillon::dns

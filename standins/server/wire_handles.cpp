/*
 * Keeps a session's wire numbers in a hash map from number to entry plus an add-order serial. Add
 * picks the next free number after the last one handed out, Find and Take look numbers up, and
 * NewestFirst orders the live numbers by serial, highest first.
 */
#include "standins/server/wire_handles.h"

#include <algorithm>
#include <utility>

namespace quillon::server {

uint32_t TWireHandleTable::Add(TWireEntry entry) {
  if (Full()) return 0;
  // The table never holds all 2^32 - 1 numbers, so a free one is found.
  do {
    // 0 is skipped when the counter wraps, and so is any number still in use.
    ++last_;
  } while (last_ == 0 || entries_.count(last_) != 0);
  entries_.emplace(last_, Slot{std::move(entry), ++serial_});
  return last_;
}

TWireEntry* TWireHandleTable::Find(uint32_t wire) {
  const auto found = entries_.find(wire);
  return found == entries_.end() ? nullptr : &found->second.entry;
}

TWireEntry TWireHandleTable::Take(uint32_t wire) {
  const auto found = entries_.find(wire);
  if (found == entries_.end()) return {};
  TWireEntry entry = std::move(found->second.entry);
  entries_.erase(found);
  return entry;
}

std::vector<uint32_t> TWireHandleTable::NewestFirst() const {
  std::vector<std::pair<uint64_t, uint32_t>> by_age;
  by_age.reserve(entries_.size());
  for (const auto& [wire, slot] : entries_) by_age.emplace_back(slot.serial, wire);
  // Serials are unique, so the pairs are ordered by serial alone, newest first.
  std::sort(by_age.begin(), by_age.end(), [](const auto& a, const auto& b) { return a > b; });
  std::vector<uint32_t> wires;
  wires.reserve(by_age.size());
  for (const auto& item : by_age) wires.push_back(item.second);
  return wires;
}

}  // namespace quillon::server

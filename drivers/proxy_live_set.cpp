/*
 * A set of object addresses kept in an open-addressing table with linear probing, whose size is a
 * power of two. Writers serialise on the mutex and raise the sequence to an odd value while they
 * change slots, then to the next even value. Contains reads without the lock while the sequence
 * stays even and unchanged, and falls back to the lock after eight tries. Grow keeps every earlier
 * table alive in `tables_`, so a reader still probing an old table never touches freed memory. A
 * slot of 0 means empty, which is why a null address is never stored.
 */
#include "proxy_live_set.h"

namespace quillon {

namespace {

// Must be a power of two, because the mask is capacity - 1; doubling in Grow keeps that true.
constexpr size_t kInitialCapacity = 1024;
// Look-ups that keep overlapping changes give up on the sequence and take the lock.
constexpr int kOptimisticTries = 8;

}  // namespace

TLiveProxySet::Table::Table(size_t capacity)
    : mask(capacity - 1), slots(new std::atomic<uintptr_t>[capacity]) {
  for (size_t i = 0; i < capacity; ++i) slots[i].store(0, std::memory_order_relaxed);
}

TLiveProxySet::TLiveProxySet() {
  tables_.push_back(std::make_unique<Table>(kInitialCapacity));
  table_.store(tables_.back().get(), std::memory_order_release);
}

TLiveProxySet::~TLiveProxySet() = default;

// Drops the 20 low bits of the product, then masks; with a mask of 1023 the index is 10 of the
// remaining bits, always within [0, mask].
size_t TLiveProxySet::Home(uintptr_t key, size_t mask) {
  // Objects are at least 16-byte aligned; the multiplier spreads the rest over the table.
  return static_cast<size_t>(((key >> 4) * 0x9E3779B97F4A7C15ull) >> 20) & mask;
}

// Ends only because the table is never full: Insert grows it before it is half full.
bool TLiveProxySet::Probe(const Table& table, uintptr_t key) {
  for (size_t i = Home(key, table.mask);; i = (i + 1) & table.mask) {
    const uintptr_t slot = table.slots[i].load(std::memory_order_relaxed);
    if (slot == key) return true;
    if (slot == 0) return false;
  }
}

// A key already present is left alone and not counted twice. For example, with 1024 slots and 512
// keys, (512 + 1) * 2 = 1026 > 1024, so the table doubles before the new key is placed.
void TLiveProxySet::Insert(const void* object) {
  const auto key = reinterpret_cast<uintptr_t>(object);
  if (key == 0) return;
  std::lock_guard lock(mutex_);
  const uint64_t sequence = sequence_.load(std::memory_order_relaxed);
  sequence_.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  if ((count_ + 1) * 2 > table_.load(std::memory_order_relaxed)->mask + 1) Grow();
  Table& table = *table_.load(std::memory_order_relaxed);
  size_t i = Home(key, table.mask);
  for (;; i = (i + 1) & table.mask) {
    const uintptr_t slot = table.slots[i].load(std::memory_order_relaxed);
    if (slot == key) break;
    if (slot == 0) {
      table.slots[i].store(key, std::memory_order_relaxed);
      ++count_;
      break;
    }
  }
  // The even value, stored with release, lets a reader that sees it also see the slot stores
  // above.
  sequence_.store(sequence + 2, std::memory_order_release);
}

// An absent key returns before the sequence moves, so readers are not disturbed.
void TLiveProxySet::Erase(const void* object) {
  const auto key = reinterpret_cast<uintptr_t>(object);
  if (key == 0) return;
  std::lock_guard lock(mutex_);
  Table& table = *table_.load(std::memory_order_relaxed);
  size_t hole = Home(key, table.mask);
  for (;; hole = (hole + 1) & table.mask) {
    const uintptr_t slot = table.slots[hole].load(std::memory_order_relaxed);
    if (slot == 0) return;
    if (slot == key) break;
  }
  const uint64_t sequence = sequence_.load(std::memory_order_relaxed);
  sequence_.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  // Entries after the hole that could not sit where they wanted move back into it, so that
  // every probe still ends at an empty slot only after its key.
  for (size_t next = (hole + 1) & table.mask;; next = (next + 1) & table.mask) {
    const uintptr_t slot = table.slots[next].load(std::memory_order_relaxed);
    if (slot == 0) break;
    const size_t home = Home(slot, table.mask);
    // Whether home lies cyclically in (hole, next]: then the entry stays.
    const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
    if (stays) continue;
    table.slots[hole].store(slot, std::memory_order_relaxed);
    hole = next;
  }
  // The last slot vacated becomes empty, ending probes there.
  table.slots[hole].store(0, std::memory_order_relaxed);
  --count_;
  sequence_.store(sequence + 2, std::memory_order_release);
}

// An odd sequence means a change is under way, so the try is spent. An unchanged even sequence
// after the probe means no writer touched the slots in between, and the result stands.
bool TLiveProxySet::Contains(const void* object) const {
  const auto key = reinterpret_cast<uintptr_t>(object);
  if (key == 0) return false;
  for (int attempt = 0; attempt < kOptimisticTries; ++attempt) {
    const uint64_t before = sequence_.load(std::memory_order_acquire);
    if ((before & 1) != 0) continue;
    const bool found = Probe(*table_.load(std::memory_order_acquire), key);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (sequence_.load(std::memory_order_relaxed) == before) return found;
  }
  std::lock_guard lock(mutex_);
  return Probe(*table_.load(std::memory_order_relaxed), key);
}

size_t TLiveProxySet::Size() const {
  std::lock_guard lock(mutex_);
  return count_;
}

// Runs under the mutex with the sequence odd, from Insert. The old table stays in `tables_`
// because an optimistic reader may still hold a pointer to it.
void TLiveProxySet::Grow() {
  const Table& old = *table_.load(std::memory_order_relaxed);
  auto grown = std::make_unique<Table>((old.mask + 1) * 2);
  for (size_t i = 0; i <= old.mask; ++i) {
    const uintptr_t key = old.slots[i].load(std::memory_order_relaxed);
    if (key == 0) continue;
    size_t at = Home(key, grown->mask);
    while (grown->slots[at].load(std::memory_order_relaxed) != 0) at = (at + 1) & grown->mask;
    grown->slots[at].store(key, std::memory_order_relaxed);
  }
  tables_.push_back(std::move(grown));
  table_.store(tables_.back().get(), std::memory_order_release);
}

}  // namespace quillon

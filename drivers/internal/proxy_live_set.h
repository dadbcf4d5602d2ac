#pragma once
// The set of proxy objects alive in this process, by address, so that a handle from a caller is
// checked before it is followed. Every field read of a remote record looks its handle up here, so
// looking up takes no lock: adding and removing are serialised by a mutex and counted by a
// sequence number, and a look-up that overlapped a change is made again. The table is an open
// hash with linear probing; a removal moves the entries after it back, so no markers pile up.
// A table that grew too small stays allocated (each is half the size of the next), because a
// look-up may still be reading it.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace quillon {

class TLiveProxySet {
 public:
  TLiveProxySet();
  ~TLiveProxySet();
  TLiveProxySet(const TLiveProxySet&) = delete;
  TLiveProxySet& operator=(const TLiveProxySet&) = delete;

  // nullptr is never a member.
  void Insert(const void* object);
  void Erase(const void* object);
  bool Contains(const void* object) const;
  size_t Size() const;

  // Calls `visit` for every member with the set locked: members are neither added nor removed
  // meanwhile.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    std::lock_guard lock(mutex_);
    const Table& table = *table_.load(std::memory_order_relaxed);
    for (size_t i = 0; i <= table.mask; ++i) {
      const uintptr_t slot = table.slots[i].load(std::memory_order_relaxed);
      if (slot != 0) visit(reinterpret_cast<const void*>(slot));
    }
  }

 private:
  struct Table {
    explicit Table(size_t capacity);
    size_t mask;
    std::unique_ptr<std::atomic<uintptr_t>[]> slots;
  };

  static size_t Home(uintptr_t key, size_t mask);
  static bool Probe(const Table& table, uintptr_t key);
  // Called with the mutex held and the sequence odd.
  void Grow();

  mutable std::mutex mutex_;
  // Odd while a change is being made.
  std::atomic<uint64_t> sequence_{0};
  std::atomic<Table*> table_{nullptr};
  std::vector<std::unique_ptr<Table>> tables_;
  size_t count_ = 0;
};

}  // namespace quillon

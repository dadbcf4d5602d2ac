#pragma once
// Per-data-set locks shared by every set open on the same data set: entries keyed by the data
// set's identifier hash, each with a reference count and a reader/writer lock. Users, folders,
// messages and access lists acquire their entry when they open and release it when they close.

#include <cstdint>
#include <mutex>
#include <vector>

#include "drivers/read_write_lock.h"
#include "foundation/sorted_list.h"

namespace quillon {

struct TSynchroEntry {
  virtual ~TSynchroEntry() = default;
  uint32_t key = 0;
  int32_t ref_count = 0;
  TReadWriteLock lock;
};

class TSynchroList {
 public:
  TSynchroList() = default;
  TSynchroList(const TSynchroList&) = delete;
  TSynchroList& operator=(const TSynchroList&) = delete;
  virtual ~TSynchroList();

  // Finds the entry of the key and takes a reference (true), or creates it with one reference
  // (false). The entry stays valid until that reference is released.
  bool Acquire(uint32_t key, TSynchroEntry*& entry);
  // Drops one reference; the entry goes at zero. Unknown keys are ignored.
  void Release(uint32_t key);
  // Release for a caller that already holds Section().
  void ReleaseUnlocked(uint32_t key);
  // Frees every entry.
  void Clear();

  int Count() const;
  // The list's critical section, for callers that combine several steps.
  std::mutex& Section() { return section_; }

 protected:
  // Allocates an entry of the list's kind; then InitEntry prepares it and FinalizeEntry undoes
  // that before the entry is deleted. A subclass that overrides FinalizeEntry must call Clear in
  // its own destructor, because the base destructor reaches only the base FinalizeEntry.
  virtual TSynchroEntry* CreateEntry();
  virtual void InitEntry(TSynchroEntry& entry);
  virtual void FinalizeEntry(TSynchroEntry& entry);

 private:
  // The index of the first entry whose key is not below `key`.
  size_t LowerBound(uint32_t key) const;

  mutable std::mutex section_;
  std::vector<TSynchroEntry*> entries_;
};

// Heap blocks ordered by their first 32-bit word (at least 4 bytes each), one per word; the
// list frees the blocks it holds.
class TLFList : public TCustomSortedList {
 public:
  ~TLFList() override;
  int Compare(void* item, void* key) const override;
  void FreeItem(void* item) override;
  // Adds a copy of the block; -1 when a block with the same first word is present.
  int AddBlock(const void* data, size_t size);
};

// A sorted integer list with its own critical section.
class TNotifyList : public TSortedList {
 public:
  std::mutex& Section() { return section_; }

 private:
  std::mutex section_;
};

struct TFolderSynchroEntry : TSynchroEntry {
  TLFList lf_list;
};

struct TMessageSynchroEntry : TSynchroEntry {
  void* data = nullptr;
  uint32_t word = 0;
  uint8_t flag = 0;
  TNotifyList notify_list;
};

class TFoldersSL : public TSynchroList {
 protected:
  TSynchroEntry* CreateEntry() override { return new TFolderSynchroEntry; }
};

class TMessagesSL : public TSynchroList {
 protected:
  TSynchroEntry* CreateEntry() override { return new TMessageSynchroEntry; }
};

}  // namespace quillon

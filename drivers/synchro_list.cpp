/*
 * Keeps TSynchroList's entries in a vector sorted by key, searched in binary under section_, so
 * Acquire and ReleaseUnlocked find and insert through one LowerBound. TLFList holds malloc'd
 * copies of blocks, ordered by their first little-endian word, and frees them itself.
 */
#include "drivers/synchro_list.h"

#include <cstdlib>
#include <cstring>

#include "foundation/error.h"
#include "foundation/little_endian.h"

namespace quillon {

TSynchroList::~TSynchroList() {
  Clear();
}

TSynchroEntry* TSynchroList::CreateEntry() {
  return new TSynchroEntry;
}

void TSynchroList::InitEntry(TSynchroEntry&) {}

void TSynchroList::FinalizeEntry(TSynchroEntry&) {}

// For keys 3, 7, 9 and key 8 this gives 2: the place where 8 would be found, and the place where
// Acquire inserts it to keep the order.
size_t TSynchroList::LowerBound(uint32_t key) const {
  size_t low = 0;
  size_t high = entries_.size();
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (entries_[middle]->key < key) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

bool TSynchroList::Acquire(uint32_t key, TSynchroEntry*& entry) {
  std::lock_guard lock(section_);
  size_t index = LowerBound(key);
  if (index < entries_.size() && entries_[index]->key == key) {
    entry = entries_[index];
    ++entry->ref_count;
    return true;
  }
  TSynchroEntry* created = CreateEntry();
  InitEntry(*created);
  created->key = key;
  created->ref_count = 1;
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index), created);
  entry = created;
  return false;
}

void TSynchroList::Release(uint32_t key) {
  std::lock_guard lock(section_);
  ReleaseUnlocked(key);
}

void TSynchroList::ReleaseUnlocked(uint32_t key) {
  size_t index = LowerBound(key);
  if (index >= entries_.size() || entries_[index]->key != key) return;
  TSynchroEntry* entry = entries_[index];
  if (--entry->ref_count > 0) return;
  // The entry leaves the vector before it is finalized and deleted, so no lookup under the section
  // can reach a freed pointer.
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  FinalizeEntry(*entry);
  delete entry;
}

void TSynchroList::Clear() {
  std::lock_guard lock(section_);
  // Frees each entry whatever its reference count, so pointers from Acquire are not valid
  // afterwards.
  for (TSynchroEntry* entry : entries_) {
    FinalizeEntry(*entry);
    delete entry;
  }
  entries_.clear();
}

int TSynchroList::Count() const {
  std::lock_guard lock(section_);
  return static_cast<int>(entries_.size());
}

TLFList::~TLFList() {
  Clear();
}

int TLFList::Compare(void* item, void* key) const {
  uint32_t a = LoadLe32(static_cast<const uint8_t*>(item));
  uint32_t b = LoadLe32(static_cast<const uint8_t*>(key));
  // Gives -1, 0 or 1 without subtracting, because a - b of unsigned words such as 1 and 0xFFFFFFFF
  // would wrap.
  return (a > b) - (a < b);
}

void TLFList::FreeItem(void* item) {
  std::free(item);
}

int TLFList::AddBlock(const void* data, size_t size) {
  // Compare reads the first 4 bytes, so a shorter block is refused before it is copied.
  if (size < 4) throw Error("Block is too short");
  void* copy = std::malloc(size);
  if (copy == nullptr) throw std::bad_alloc();
  std::memcpy(copy, data, size);
  int index = Add(copy);
  // On a duplicate first word the list has not taken the copy, so it is freed here.
  if (index < 0) std::free(copy);
  return index;
}

}  // namespace quillon

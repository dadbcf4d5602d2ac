/*
 * Implements the sorted pointer list. Add and Remove both go through the binary search in Find,
 * which uses the per-call comparison when one is given and the virtual Compare otherwise. Every
 * item that leaves through Delete, Remove or Clear passes through FreeItem. Assign rebuilds a list
 * through Clear and CopyItem. The integer subclass replaces only Compare.
 */
#include "foundation/sorted_list.h"

#include "foundation/error.h"

namespace quillon {

TCustomSortedList::~TCustomSortedList() {
  // The call is qualified, so the base Clear runs without virtual dispatch.
  TCustomSortedList::Clear();
}

std::unique_ptr<TCustomSortedList> TCustomSortedList::Duplicate() const {
  throw Error("Duplicate method of TCustomSortedList MUST be overridden");
}

void TCustomSortedList::Assign(const TCustomSortedList& source) {
  if (&source == this) return;
  Clear();
  duplicates_ = source.duplicates_;
  items_.reserve(source.items_.size());
  for (void* item : source.items_) items_.push_back(CopyItem(item));
}

int TCustomSortedList::Compare(void*, void*) const {
  throw Error("Compare method of TCustomSortedList MUST be overridden");
}

void TCustomSortedList::FreeItem(void*) {}

void* TCustomSortedList::CopyItem(void* item) const {
  return item;
}

int TCustomSortedList::Add(void* item, const TCompareMethod& compare) {
  int index = 0;
  // Find leaves index at the insertion point, or at the first equal item, so inserting there keeps
  // the order.
  if (Find(item, index, compare) && !duplicates_) return -1;
  items_.insert(items_.begin() + index, item);
  return index;
}

bool TCustomSortedList::Remove(void* key, const TCompareMethod& compare) {
  int index = 0;
  if (!Find(key, index, compare)) return false;
  Delete(index);
  return true;
}

bool TCustomSortedList::Find(void* key, int& index, const TCompareMethod& compare) const {
  int lo = 0;
  int hi = Count() - 1;
  bool found = false;
  while (hi >= lo) {
    // The midpoint is summed as unsigned, so a large lo plus hi cannot overflow int.
    int mid = static_cast<int>((static_cast<unsigned>(lo) + static_cast<unsigned>(hi)) >> 1);
    void* item = items_[static_cast<size_t>(mid)];
    int c = compare ? compare(item, key) : Compare(item, key);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      // Worked case with duplicates on, items 1,2,2,3 and key 2: mid 1 is equal, so hi becomes 0
      // and lo stays 0. Next, mid 0 is less, so lo becomes 1. The loop ends with index 1, the
      // first 2.
      if (c == 0) {
        found = true;
        // Without duplicates the equal item is the answer; with them, keep searching to the
        // left for the first of the equal items.
        if (!duplicates_) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

void TCustomSortedList::Delete(int index) {
  // Extract's at() throws for an index out of range before anything is erased or freed.
  FreeItem(Extract(index));
}

void* TCustomSortedList::Extract(int index) {
  void* item = items_.at(static_cast<size_t>(index));
  items_.erase(items_.begin() + index);
  return item;
}

void TCustomSortedList::Clear() {
  // Detach the items first so that a FreeItem that throws cannot leave freed pointers behind.
  std::vector<void*> items;
  items.swap(items_);
  for (void* item : items) FreeItem(item);
}

int TSortedList::Compare(void* item, void* key) const {
  int32_t a = ToValue(item);
  int32_t b = ToValue(key);
  // This gives -1, 0 or 1. For example, a = INT32_MIN and b = 1 gives -1, where a - b would
  // overflow.
  return (a > b) - (a < b);
}

}  // namespace quillon

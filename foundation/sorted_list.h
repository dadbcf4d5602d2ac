#pragma once
// An ordered list of untyped item pointers kept sorted by a comparison that subclasses supply,
// with a policy for equal items, and its ready-made subclass for 32-bit integers.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quillon {

// Compares a list item with a search key: negative when the item sorts before the key, zero
// when equal, positive after.
using TCompareMethod = std::function<int(void* item, void* key)>;

// The list owns its items as far as FreeItem says: Clear, Delete and Remove hand every item
// that leaves to FreeItem. A subclass that overrides FreeItem must call Clear in its own
// destructor, because the base destructor can reach only the base FreeItem.
class TCustomSortedList {
 public:
  TCustomSortedList() = default;
  TCustomSortedList(const TCustomSortedList&) = delete;
  TCustomSortedList& operator=(const TCustomSortedList&) = delete;
  virtual ~TCustomSortedList();

  // When false, at most one item per key is kept; when true, equal items may coexist.
  bool Duplicates() const { return duplicates_; }
  void SetDuplicates(bool value) { duplicates_ = value; }

  int Count() const { return static_cast<int>(items_.size()); }
  void* Item(int index) const { return items_.at(static_cast<size_t>(index)); }

  // A new list of the same class holding copies of all items. Subclasses that need copying
  // create an instance of their own class and Assign this list to it; the base raises.
  virtual std::unique_ptr<TCustomSortedList> Duplicate() const;
  // Copies Duplicates and every item through CopyItem, index for index. Items already present
  // are freed first.
  virtual void Assign(const TCustomSortedList& source);
  // The ordering of items against keys; a subclass must supply it (the base raises).
  virtual int Compare(void* item, void* key) const;
  // Disposes of an item that leaves the list; nothing in the base.
  virtual void FreeItem(void* item);
  // The copy of an item that Assign stores; the same pointer in the base.
  virtual void* CopyItem(void* item) const;

  // Each of Add, Remove and Find uses `compare` when it is set, else the virtual Compare.
  // Inserts the item at its sorted place and returns that index. With Duplicates false and an
  // equal item present, nothing changes, -1 is returned and the caller still owns the item.
  // With Duplicates true a new item goes before the equal items already present.
  virtual int Add(void* item, const TCompareMethod& compare = nullptr);
  // Frees and removes the first item equal to the key; false when there is none.
  virtual bool Remove(void* key, const TCompareMethod& compare = nullptr);
  // Binary search. True when an item equals the key; `index` is then the index of the equal item
  // (with Duplicates true, the first of the equal items). Otherwise `index` is the insertion point.
  virtual bool Find(void* key, int& index, const TCompareMethod& compare = nullptr) const;

  // Frees and removes the item at the index.
  void Delete(int index);
  // Removes the item at the index without freeing it and hands it to the caller.
  void* Extract(int index);
  // Frees every item, in index order, then empties the list.
  virtual void Clear();

 private:
  std::vector<void*> items_;
  bool duplicates_ = false;
};

// Items are 32-bit signed integers stored in the pointer slots, in ascending order.
class TSortedList : public TCustomSortedList {
 public:
  static void* ToItem(int32_t value) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(value));
  }
  static int32_t ToValue(void* item) {
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(item));
  }

  // Three-way comparison of the two integers (never a subtraction, which overflows).
  int Compare(void* item, void* key) const override;

  int32_t Value(int index) const { return ToValue(Item(index)); }
  int AddValue(int32_t value) { return Add(ToItem(value)); }
  bool FindValue(int32_t value, int& index) const { return Find(ToItem(value), index); }
  bool RemoveValue(int32_t value) { return Remove(ToItem(value)); }
};

}  // namespace quillon

/*
 * Exercises the sorted pointer list. TSortedList keeps int32 values packed into item pointers,
 * while PairList is a subclass that owns heap items by overriding Compare, FreeItem, CopyItem and
 * Duplicate. Add inserts at the position Find reports, and Find gives the insertion point when the
 * key is absent. In the paths tested, Remove, Clear, Assign and destruction free items through
 * FreeItem, while Extract and a refused Add hand the item back. The freed vector records serials
 * in the order items are freed, which is how the tests check ownership.
 */
#include "foundation/sorted_list.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/error.h"

namespace quillon {
namespace {

// Reads the values back in index order, which is their sorted order.
std::vector<int32_t> Values(const TSortedList& list) {
  std::vector<int32_t> values;
  for (int i = 0; i < list.Count(); ++i) values.push_back(list.Value(i));
  return values;
}

// Items are heap pairs (key, serial) compared by key only, so equal keys stay distinguishable;
// every freed and copied item is recorded.
struct Pair {
  int32_t key;
  int32_t serial;
};

// Owns its Pair items. Each item freed through FreeItem is deleted and its serial pushed into the
// optional vector, so a test sees which items were freed and in what order.
class PairList : public TCustomSortedList {
 public:
  explicit PairList(std::vector<int32_t>* freed = nullptr) : freed_(freed) {}
  // Clear is called here because once the base destructor runs, virtual calls no longer reach
  // PairList::FreeItem, and the pairs would be neither deleted nor recorded.
  ~PairList() override { Clear(); }

  int Compare(void* item, void* key) const override {
    int32_t a = static_cast<Pair*>(item)->key;
    int32_t b = static_cast<Pair*>(key)->key;
    return (a > b) - (a < b);
  }
  void FreeItem(void* item) override {
    if (freed_) freed_->push_back(static_cast<Pair*>(item)->serial);
    delete static_cast<Pair*>(item);
  }
  void* CopyItem(void* item) const override { return new Pair(*static_cast<Pair*>(item)); }
  // Builds a PairList and fills it with Assign, which uses CopyItem. The copy has no freed vector,
  // so its frees are not recorded.
  std::unique_ptr<TCustomSortedList> Duplicate() const override {
    auto copy = std::make_unique<PairList>();
    copy->Assign(*this);
    return copy;
  }

  int32_t SerialAt(int index) const { return static_cast<Pair*>(Item(index))->serial; }

 private:
  std::vector<int32_t>* freed_;
};

TEST(SortedList, OrdersIntegersAcrossTheWholeRange) {
  TSortedList list;
  // INT32_MIN and INT32_MAX are both present so the order at the extremes is checked; each add
  // must succeed with a non-negative index.
  for (int32_t v : {5, -3, 10, INT32_MAX, INT32_MIN, 0}) EXPECT_GE(list.AddValue(v), 0);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{INT32_MIN, -3, 0, 5, 10, INT32_MAX}));
  // A subtraction would overflow here and put the extremes the wrong way round.
  EXPECT_LT(list.Compare(TSortedList::ToItem(INT32_MIN), TSortedList::ToItem(INT32_MAX)), 0);
  EXPECT_GT(list.Compare(TSortedList::ToItem(INT32_MAX), TSortedList::ToItem(INT32_MIN)), 0);
  int index = -1;
  EXPECT_TRUE(list.FindValue(INT32_MIN, index));
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(list.FindValue(INT32_MAX, index));
  EXPECT_EQ(index, 5);
}

TEST(SortedList, FindReportsTheInsertionPointWhenAbsent) {
  TSortedList list;
  int index = -1;
  // An empty list reports insertion point 0. Below, 15 falls between 10 and 20 so it would go at
  // 1, and 35 lies past the end at 3.
  EXPECT_FALSE(list.FindValue(7, index));
  EXPECT_EQ(index, 0);
  for (int32_t v : {10, 20, 30}) list.AddValue(v);
  struct Case {
    int32_t key;
    bool found;
    int index;
  } cases[] = {{5, false, 0}, {10, true, 0}, {15, false, 1}, {30, true, 2}, {35, false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(list.FindValue(c.key, index), c.found);
    EXPECT_EQ(index, c.index);
  }
}

TEST(SortedList, WithoutDuplicatesAnEqualItemIsRefusedAndStaysTheCallers) {
  std::vector<int32_t> freed;
  PairList list(&freed);
  Pair* first = new Pair{4, 1};
  Pair* second = new Pair{4, 2};
  EXPECT_EQ(list.Add(first), 0);
  // The equal key is refused with -1 and the list does not take the item. Nothing is freed, so the
  // caller still owns it and deletes it below.
  EXPECT_EQ(list.Add(second), -1);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(freed.empty());
  delete second;
}

TEST(SortedList, WithDuplicatesEqualItemsAreContiguousAndFindGivesTheFirst) {
  std::vector<int32_t> freed;
  PairList list(&freed);
  list.SetDuplicates(true);
  list.Add(new Pair{1, 10});
  list.Add(new Pair{9, 90});
  // Each new equal item goes before those already present.
  EXPECT_EQ(list.Add(new Pair{5, 1}), 1);
  EXPECT_EQ(list.Add(new Pair{5, 2}), 1);
  EXPECT_EQ(list.Add(new Pair{5, 3}), 1);
  ASSERT_EQ(list.Count(), 5);
  std::vector<int32_t> serials;
  for (int i = 0; i < list.Count(); ++i) serials.push_back(list.SerialAt(i));
  // Serials 3, 2, 1 between keys 1 and 9 show that each equal key went in at index 1, ahead of the
  // earlier ones.
  EXPECT_EQ(serials, (std::vector<int32_t>{10, 3, 2, 1, 90}));

  Pair key{5, 0};
  int index = -1;
  EXPECT_TRUE(list.Find(&key, index));
  EXPECT_EQ(index, 1);

  // Remove takes only the first equal item and frees it.
  EXPECT_TRUE(list.Remove(&key));
  EXPECT_EQ(freed, (std::vector<int32_t>{3}));
  EXPECT_EQ(list.Count(), 4);
}

TEST(SortedList, RemoveOfAnAbsentKeyFreesNothing) {
  std::vector<int32_t> freed;
  PairList list(&freed);
  list.Add(new Pair{1, 1});
  Pair key{2, 0};
  EXPECT_FALSE(list.Remove(&key));
  EXPECT_TRUE(freed.empty());
  EXPECT_EQ(list.Count(), 1);
}

TEST(SortedList, ClearAndDestructionFreeEveryItemInIndexOrder) {
  std::vector<int32_t> freed;
  {
    PairList list(&freed);
    for (int32_t k : {3, 1, 2}) list.Add(new Pair{k, k * 10});
    // Items are freed in index order, keys 1, 2, 3, not in insertion order 3, 1, 2.
    list.Clear();
    EXPECT_EQ(freed, (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(list.Count(), 0);
    freed.clear();
    for (int32_t k : {6, 5}) list.Add(new Pair{k, k * 10});
    // After sorting, index 0 holds key 5. Extract takes it out without calling FreeItem, so only
    // serial 60 is recorded when the list is destroyed at the end of the block.
    void* taken = list.Extract(0);
    EXPECT_EQ(static_cast<Pair*>(taken)->serial, 50);
    delete static_cast<Pair*>(taken);
  }
  EXPECT_EQ(freed, (std::vector<int32_t>{60}));
}

TEST(SortedList, CompareHookOverridesTheVirtualPerCall) {
  TSortedList list;
  auto descending = [](void* item, void* key) {
    int32_t a = TSortedList::ToValue(item);
    int32_t b = TSortedList::ToValue(key);
    return (b > a) - (b < a);
  };
  // The hook reverses the order for these calls only. Find and Remove must be given the same hook
  // because the list is sorted by it.
  for (int32_t v : {1, 3, 2}) list.Add(TSortedList::ToItem(v), descending);
  EXPECT_EQ(Values(list), (std::vector<int32_t>{3, 2, 1}));
  int index = -1;
  EXPECT_TRUE(list.Find(TSortedList::ToItem(1), index, descending));
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(list.Remove(TSortedList::ToItem(3), descending));
  EXPECT_EQ(Values(list), (std::vector<int32_t>{2, 1}));
}

TEST(SortedList, DuplicateCopiesItemsAndPolicy) {
  PairList list;
  list.SetDuplicates(true);
  list.Add(new Pair{2, 20});
  list.Add(new Pair{1, 10});
  std::unique_ptr<TCustomSortedList> copy = list.Duplicate();
  auto& pairs = static_cast<PairList&>(*copy);
  ASSERT_EQ(pairs.Count(), 2);
  EXPECT_TRUE(pairs.Duplicates());
  // Different pointers show that items were copied through CopyItem rather than shared, and the
  // serials show that the copy keeps sorted order.
  EXPECT_NE(pairs.Item(0), list.Item(0));
  EXPECT_EQ(pairs.SerialAt(0), 10);
  EXPECT_EQ(pairs.SerialAt(1), 20);
}

TEST(SortedList, AssignFreesItemsAlreadyPresent) {
  std::vector<int32_t> freed;
  PairList target(&freed);
  target.Add(new Pair{7, 70});
  PairList source;
  source.Add(new Pair{1, 10});
  // The target's own item, serial 70, is freed before the source's items are copied in.
  target.Assign(source);
  EXPECT_EQ(freed, (std::vector<int32_t>{70}));
  ASSERT_EQ(target.Count(), 1);
  EXPECT_EQ(target.SerialAt(0), 10);
}

TEST(SortedList, MissingOverridesRaise) {
  TSortedList ints;
  try {
    ints.Duplicate();
    FAIL() << "Duplicate did not raise";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Duplicate method of TCustomSortedList MUST be overridden");
  }

  TCustomSortedList bare;
  int index = 0;
  // TCustomSortedList supplies no comparison. Adding to an empty list needs none, but any call
  // that must compare raises, and the failed Add leaves the count at one.
  EXPECT_EQ(bare.Add(TSortedList::ToItem(1)), 0);  // empty list: no comparison needed
  EXPECT_THROW(bare.Find(TSortedList::ToItem(1), index), Error);
  EXPECT_THROW(bare.Add(TSortedList::ToItem(2)), Error);
  EXPECT_EQ(bare.Count(), 1);
}

}  // namespace
}  // namespace quillon

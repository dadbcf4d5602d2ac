#include "editing/containers/sep_data_container.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/error.h"
#include "foundation/ref_object.h"
#include "foundation/sorted_list.h"
#include "foundation/stream.h"

namespace quillon {
namespace {

// Counts the destruction of sub-containers.
class Counted : public TSepDataContainer {
 public:
  explicit Counted(int* destroyed) : destroyed_(destroyed) {}
  ~Counted() override { ++*destroyed_; }

 protected:
  std::unique_ptr<TDataContainer> NewInstance() const override {
    return std::make_unique<Counted>(destroyed_);
  }

 private:
  int* destroyed_;
};

// A sorted list that cannot copy itself.
class Uncopyable : public TCustomSortedList {
 public:
  int Compare(void* a, void* b) const override { return (a > b) - (a < b); }
};

// A shared object that reports its own destruction.
class Shared : public TRefObject {
 public:
  explicit Shared(bool* destroyed) : destroyed_(destroyed) {}
  ~Shared() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

TEST(SepDataContainer, EachFamilyHasItsOwnKeySpace) {
  TSepDataContainer c;
  c.SetStr(5, "text");
  c.SetWide(5, u"wide");
  c.SetInt(5, 42);
  c.SetBool(5, true);
  EXPECT_EQ(c.Count(), 4);
  EXPECT_EQ(c.GetStr(5), "text");
  EXPECT_EQ(c.GetWide(5), u"wide");
  EXPECT_EQ(c.GetInt(5), 42);
  EXPECT_TRUE(c.GetBool(5));
  EXPECT_EQ(c.TDataContainer::GetStr(FamilyKey(TKeyFamily::Int, 5)), "42");

  // Int64, Float and Binary use the key unchanged.
  c.SetInt64(5, 7);
  EXPECT_EQ(c.TDataContainer::GetInt64(5), 7);
  EXPECT_EQ(c.GetStr(5), "text");

  // Keys wrap around at 32 bits instead of overflowing.
  c.SetStr(0x7FFFFFFF, "top");
  EXPECT_EQ(c.GetStr(0x7FFFFFFF), "top");
  EXPECT_EQ(FamilyKey(TKeyFamily::Str, 0x7FFFFFFF), static_cast<int32_t>(0x8FFFFFFEu));
}

TEST(SepDataContainer, StoredFlagIsBooleanKey100) {
  TSepDataContainer c;
  EXPECT_FALSE(c.Stored());
  c.SetStored(true);
  EXPECT_TRUE(c.GetBool(kStoredFlagKey));
}

TEST(SepDataContainer, OwnsSubContainersAndLists) {
  int destroyed = 0;
  {
    TSepDataContainer c;
    c.SetChild(1, std::make_unique<Counted>(&destroyed));
    c.SetChild(1, std::make_unique<Counted>(&destroyed));  // frees the first
    EXPECT_EQ(destroyed, 1);
    c.SetChild(2, std::make_unique<Counted>(&destroyed));
    c.Clear();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(c.FindChild(1), nullptr);
    c.SetChild(3, std::make_unique<Counted>(&destroyed));
  }
  EXPECT_EQ(destroyed, 4);  // and on destruction

  TSepDataContainer c;
  TDataContainer* created = c.GetChild(7);  // created on first use
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(c.GetChild(7), created);
  EXPECT_EQ(c.FindChild(7), created);
  c.SetChild(7, nullptr);
  EXPECT_EQ(c.FindChild(7), nullptr);

  auto list = std::make_unique<TSortedList>();
  list->AddValue(3);
  c.SetList(1, std::move(list));
  ASSERT_NE(c.GetList(1), nullptr);
  EXPECT_EQ(c.GetPointerList(1), nullptr);
  auto pointers = std::make_unique<TPointerList>();
  pointers->items.push_back(&destroyed);
  c.SetList(1, std::move(pointers));  // replaces the sorted list
  EXPECT_EQ(c.GetList(1), nullptr);
  ASSERT_NE(c.GetPointerList(1), nullptr);
  EXPECT_EQ(c.GetPointerList(1)->items.front(), &destroyed);
}

TEST(SepDataContainer, AssignCopiesOwnedObjectsDeeply) {
  int destroyed = 0;
  TSepDataContainer a;
  a.SetStr(1, "row");
  auto child = std::make_unique<Counted>(&destroyed);
  child->SetStr(1, "inner");
  a.SetChild(1, std::move(child));
  auto list = std::make_unique<TSortedList>();
  list->AddValue(9);
  list->AddValue(4);
  a.SetList(2, std::move(list));
  auto pointers = std::make_unique<TPointerList>();
  pointers->items.push_back(&a);
  a.SetList(3, std::move(pointers));

  std::unique_ptr<TDataContainer> copy = a.Clone();
  auto* b = dynamic_cast<TSepDataContainer*>(copy.get());
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(a.SameValues(b));
  ASSERT_NE(b->FindChild(1), a.FindChild(1));
  EXPECT_NE(dynamic_cast<const Counted*>(b->FindChild(1)), nullptr);  // cloned as its class
  EXPECT_EQ(b->FindChild(1)->GetStr(1), "inner");
  ASSERT_NE(b->GetList(2), a.GetList(2));
  EXPECT_EQ(static_cast<TSortedList*>(b->GetList(2))->Value(0), 4);
  EXPECT_EQ(b->GetPointerList(3)->items, a.GetPointerList(3)->items);

  // Changing a copy's owned object shows in SameValues and leaves the original alone.
  static_cast<TSortedList*>(b->GetList(2))->AddValue(1);
  EXPECT_FALSE(a.SameValues(b));
  EXPECT_EQ(a.GetList(2)->Count(), 2);
  b->GetChild(1)->SetStr(1, "changed");
  EXPECT_EQ(a.FindChild(1)->GetStr(1), "inner");

  copy.reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(SepDataContainer, AssignRefusesAListThatCannotBeCopied) {
  TSepDataContainer a;
  a.SetList(1, std::make_unique<Uncopyable>());
  TSepDataContainer b;
  b.SetStr(1, "kept");
  try {
    b.Assign(&a);
    FAIL() << "no exception";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "(TSepDataContainer.Assign) Unexpected class type");
  }
  EXPECT_EQ(b.GetStr(1), "kept");
}

TEST(SepDataContainer, GuidsTravelAsSixteenBytes) {
  TSepDataContainer c;
  TGuid g;
  for (int i = 0; i < 16; ++i) g.bytes[i] = static_cast<uint8_t>(i * 7);
  c.SetGuid(2, g);
  TGuid back;
  ASSERT_TRUE(c.ReadGuid(2, back));
  EXPECT_EQ(back, g);
  EXPECT_EQ(c.ValueSize(FamilyKey(TKeyFamily::Guid, 2)), 16);
  EXPECT_FALSE(c.ReadGuid(3, back));
  EXPECT_EQ(back, TGuid{});
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// A held record or set stays alive exactly as long as some container holds it: each holder has
// one reference, replacing or clearing gives it back, and setting the same object again neither
// frees it nor leaks a reference.
TEST(SepDataContainer, HoldsOneReferenceOnASharedObject) {
  bool a_gone = false, b_gone = false;
  auto* a = new Shared(&a_gone);
  auto* b = new Shared(&b_gone);
  {
    TSepDataContainer c;
    EXPECT_EQ(c.GetRef(12), nullptr);
    c.SetRef(12, a);
    EXPECT_EQ(a->RefCount(), 2);
    EXPECT_EQ(c.GetRef(12), a);
    EXPECT_EQ(c.GetRefAs<Shared>(12), a);
    // The slot is a key space of its own.
    c.SetInt(12, 7);
    EXPECT_EQ(c.GetRef(12), a);

    c.SetRef(12, a);
    EXPECT_EQ(a->RefCount(), 2);

    std::unique_ptr<TDataContainer> copy = c.Clone();
    EXPECT_EQ(a->RefCount(), 3);
    EXPECT_TRUE(c.SameValues(copy.get()));
    copy.reset();
    EXPECT_EQ(a->RefCount(), 2);

    c.SetRef(12, b);
    EXPECT_EQ(a->RefCount(), 1);
    EXPECT_EQ(b->RefCount(), 2);
    c.Clear();
    EXPECT_EQ(b->RefCount(), 1);
    EXPECT_EQ(c.GetRef(12), nullptr);

    c.SetRef(12, b);
    c.SetRef(12, nullptr);
    EXPECT_EQ(b->RefCount(), 1);
    c.SetRef(13, b);
    // The container's last reference goes with it.
    Release(b);
    EXPECT_FALSE(b_gone);
  }
  EXPECT_TRUE(b_gone);
  Release(a);
  EXPECT_TRUE(a_gone);
}

// A held object is of this process only: the stream form leaves it out and a container read back
// holds none, while the lists and sub-containers beside it still travel.
TEST(SepDataContainer, TheStreamFormLeavesHeldObjectsOut) {
  bool gone = false;
  auto* object = new Shared(&gone);
  TSepDataContainer c;
  c.SetRef(12, object);
  c.GetChild(3)->SetStr(1, "child");
  c.SetStr(6, "Sent");
  TMemoryStream stream;
  c.SaveToStream(stream);
  stream.SetPosition(0);
  TSepDataContainer read;
  std::string error;
  ASSERT_TRUE(read.LoadFromStream(stream, &error)) << error;
  EXPECT_EQ(read.GetRef(12), nullptr);
  EXPECT_EQ(read.GetStr(6), "Sent");
  ASSERT_NE(read.FindChild(3), nullptr);
  EXPECT_EQ(read.FindChild(3)->GetStr(1), "child");
  EXPECT_EQ(object->RefCount(), 2);
  c.Clear();
  Release(object);
  EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace quillon

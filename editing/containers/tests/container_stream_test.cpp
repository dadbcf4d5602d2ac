/*
 * Checks the container stream form byte by byte: the exact layout of entries and buffer, round
 * trips of plain, TSepDataContainer and child-streaming containers, how pointers and pointer lists
 * travel, and that every malformed or truncated stream is refused. Save turns a container into
 * bytes, and StreamOf turns bytes into a stream positioned at 0. ExpectRefused checks that a
 * refusal leaves both the target's saved bytes and the stream position untouched. Bad inputs are
 * built by patching known offsets of a good stream with StoreLe32.
 */
#include "container_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "editing/containers/data_container.h"
#include "editing/containers/sep_data_container.h"
#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "foundation/sorted_list.h"
#include "foundation/stream.h"

namespace quillon {
namespace {

std::vector<uint8_t> Save(const TDataContainer& c) {
  TMemoryStream s;
  c.SaveToStream(s);
  return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
}

// Skips WriteBuffer for empty input, since data() of an empty vector may be null. The rewind to 0
// makes the load start at the first byte.
TMemoryStream StreamOf(const std::vector<uint8_t>& bytes) {
  TMemoryStream s;
  if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  s.SetPosition(0);
  return s;
}

// One entry of each kind under keys 1 to 7. Key 8 gets a String and then an Integer: a plain
// container keeps only the Integer, while a TSepDataContainer keeps both under different stored
// keys.
void FillAllKinds(TDataContainer& c) {
  c.SetStr(1, "text");
  c.SetInt(2, -2);
  c.SetInt64(3, 1LL << 40);
  c.SetWide(4, u"\u0436");
  c.SetBool(5, true);
  c.SetBinary(6, "\0\1\2", 3);
  c.SetFloat(7, -0.25);
  c.SetStr(8, "");
  c.SetInt(8, 0);
}

// A node with a list of children and a field of its own, built the way a subclass is meant to
// use the stream hooks.
class Node : public TDataContainer {
 public:
  // The only id that CreateChild accepts and ChildId reports; any other id yields no child.
  static constexpr int32_t kNodeId = 7;
  int32_t weight = 0;
  std::vector<std::unique_ptr<TDataContainer>> children;

  TDataContainer* GetChild(int32_t index) override {
    return index >= 0 && index < ChildCount() ? children[static_cast<size_t>(index)].get()
                                              : nullptr;
  }
  int32_t ChildCount() const override { return static_cast<int32_t>(children.size()); }
  bool HasChildren() const override { return !children.empty(); }
  // A null result for an unknown id is what UnknownChildIdIsRefused relies on.
  std::unique_ptr<TDataContainer> CreateChild(int32_t id) override {
    return id == kNodeId ? std::make_unique<Node>() : nullptr;
  }
  // Any child that is not a Node gets -1, which the round trip shows is skipped on reading.
  int32_t ChildId(const TDataContainer* child) const override {
    return dynamic_cast<const Node*>(child) ? kNodeId : -1;
  }
  void AddChild(std::unique_ptr<TDataContainer> child) override {
    children.push_back(std::move(child));
  }
  // Children and weight are reset first, so a source that is not a Node leaves this Node with
  // neither.
  void Assign(const TDataContainer* source) override {
    TDataContainer::Assign(source);
    children.clear();
    weight = 0;
    if (auto* node = dynamic_cast<const Node*>(source)) {
      weight = node->weight;
      for (const auto& child : node->children) children.push_back(child->Clone());
    }
  }

 protected:
  std::unique_ptr<TDataContainer> NewInstance() const override { return std::make_unique<Node>(); }
  // Turns on the base's child streaming, which uses ChildCount, ChildId, CreateChild and AddChild
  // above.
  bool StreamsChildren() const override { return true; }
  // weight follows the base fields, and ReadOwnFields reads it back in the same order.
  void WriteOwnFields(TContainerWriter& out) const override {
    TDataContainer::WriteOwnFields(out);
    out.WriteInt32(weight);
  }
  void ReadOwnFields(TContainerReader& in) override {
    TDataContainer::ReadOwnFields(in);
    weight = in.ReadInt32();
  }
};

// Four zero bytes are the whole empty form. Loading them into a container that holds an entry
// empties it and consumes exactly those four bytes.
TEST(ContainerStream, EmptyContainerIsOnlyACountOfZero) {
  TDataContainer empty;
  EXPECT_EQ(Save(empty), (std::vector<uint8_t>{0, 0, 0, 0}));
  TDataContainer c;
  c.SetStr(1, "x");
  TMemoryStream s = StreamOf({0, 0, 0, 0});
  ASSERT_TRUE(c.LoadFromStream(s));
  EXPECT_EQ(c.Count(), 0);
  EXPECT_EQ(s.Position(), 4);
}

// Little-endian throughout: key 0x0102 is written as bytes 2, 1. The String's two bytes plus a
// trailing zero make the used length 3.
TEST(ContainerStream, EntriesAreThirteenBytesFollowedByTheBuffer) {
  TDataContainer c;
  c.SetStr(0x0102, "ab");
  c.SetBool(3, true);
  const std::vector<uint8_t> expected = {
      2,   0,   0, 0,                             // entry count
      0,   2,   1, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0,  // String, key 0x102, offset 0, length 2
      5,   3,   0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,  // Boolean, key 3, true
      3,   0,   0, 0, 0, 0, 0, 0,                 // used 3, garbage 0
      'a', 'b', 0};
  EXPECT_EQ(Save(c), expected);
}

TEST(ContainerStream, RoundTripGivesEqualContainers) {
  TDataContainer plain;
  FillAllKinds(plain);
  plain.SetStr(1, "te");  // leaves garbage behind
  TDataContainer plain_back;
  TMemoryStream s1 = StreamOf(Save(plain));
  std::string error;
  ASSERT_TRUE(plain_back.LoadFromStream(s1, &error)) << error;
  EXPECT_TRUE(plain_back.SameValues(&plain));
  EXPECT_FALSE(plain_back.Modified());
  // Each key keeps its kind as well as its value.
  for (int32_t key = 1; key <= 8; ++key) EXPECT_EQ(plain_back.GetKind(key), plain.GetKind(key));

  TSepDataContainer sep;
  FillAllKinds(sep);
  TGuid g;
  g.bytes[3] = 9;
  sep.SetGuid(1, g);
  auto list = std::make_unique<TSortedList>();
  list->SetDuplicates(true);
  for (int32_t v : {5, -1, 5}) list->AddValue(v);
  sep.SetList(1, std::move(list));
  sep.GetChild(2)->SetStr(1, "inner");
  // The cast holds because GetChild(2) created a TSepDataContainer.
  static_cast<TSepDataContainer*>(sep.GetChild(2))->GetChild(3)->SetInt(4, 44);
  sep.SetChild(9, nullptr);  // a key that held an object and holds none now
  // A sub-container of another class comes back as its base class, its own fields skipped.
  auto node = std::make_unique<Node>();
  node->SetStr(1, "node");
  node->weight = 3;
  node->AddChild(std::make_unique<Node>());
  sep.SetChild(10, std::move(node));

  TSepDataContainer sep_back;
  TMemoryStream s2 = StreamOf(Save(sep));
  ASSERT_TRUE(sep_back.LoadFromStream(s2, &error)) << error;
  EXPECT_TRUE(sep_back.SameValues(&sep));
  EXPECT_EQ(sep_back.GetList(1)->Count(), 3);
  EXPECT_EQ(sep_back.FindChild(2)->GetStr(1), "inner");
  ASSERT_NE(sep_back.FindChild(10), nullptr);
  EXPECT_EQ(typeid(*sep_back.FindChild(10)), typeid(TDataContainer));
  EXPECT_EQ(sep_back.FindChild(10)->GetStr(1), "node");
  // Written again, the copy gives bytes that read back to the same bytes.
  TSepDataContainer sep_again;
  TMemoryStream s2b = StreamOf(Save(sep_back));
  ASSERT_TRUE(sep_again.LoadFromStream(s2b, &error)) << error;
  // The reloaded copy is compared by its own bytes rather than sep's, because sep's Node child
  // wrote its weight and children, which the copy dropped.
  EXPECT_EQ(Save(sep_again), Save(sep_back));

  Node root;
  root.SetStr(1, "root");
  root.weight = 5;
  auto child = std::make_unique<Node>();
  child->SetInt(1, 11);
  child->weight = 6;
  child->AddChild(std::make_unique<Node>());
  root.AddChild(std::move(child));
  root.AddChild(std::make_unique<TDataContainer>());  // no id: travels as -1 and is skipped
  Node root_back;
  TMemoryStream s3 = StreamOf(Save(root));
  ASSERT_TRUE(root_back.LoadFromStream(s3, &error)) << error;
  EXPECT_TRUE(root_back.SameValues(&root));
  EXPECT_EQ(root_back.weight, 5);
  // Only the Node child came back; the plain child, written with id -1, was skipped.
  ASSERT_EQ(root_back.ChildCount(), 1);
  auto* child_back = static_cast<Node*>(root_back.GetChild(0));
  EXPECT_EQ(child_back->GetInt(1), 11);
  EXPECT_EQ(child_back->weight, 6);
  EXPECT_EQ(child_back->ChildCount(), 1);
  // The load consumed the stream to its last byte.
  EXPECT_EQ(s3.Position(), s3.Size());
}

TEST(ContainerStream, BorrowedPointersTravelAsText) {
  static const char kText[] = "pointed";
  TDataContainer c;
  c.SetPointer(1, kText);
  c.SetPointer(2, nullptr);
  std::vector<uint8_t> bytes = Save(c);
  // No pointer bits anywhere: both entries are Strings.
  EXPECT_EQ(bytes[4], 0);
  EXPECT_EQ(bytes[4 + 13], 0);
  TDataContainer back;
  TMemoryStream s = StreamOf(bytes);
  ASSERT_TRUE(back.LoadFromStream(s));
  EXPECT_EQ(back.GetKind(1), TValueKind::String);
  EXPECT_EQ(back.GetStr(1), "pointed");
  EXPECT_EQ(back.GetStr(2), "");
  EXPECT_TRUE(back.SameValues(&c));
}

TEST(ContainerStream, ListsOfPointersTravelEmptyAndOtherListsAreRefused) {
  TSepDataContainer c;
  auto pointers = std::make_unique<TPointerList>();
  pointers->items.push_back(&c);
  c.SetList(1, std::move(pointers));
  TSepDataContainer back;
  TMemoryStream s = StreamOf(Save(c));
  ASSERT_TRUE(back.LoadFromStream(s));
  ASSERT_NE(back.GetPointerList(1), nullptr);
  EXPECT_TRUE(back.GetPointerList(1)->items.empty());

  // Any sorted list class other than TSortedList makes saving throw.
  class PairList : public TCustomSortedList {
   public:
    int Compare(void* a, void* b) const override { return (a > b) - (a < b); }
  };
  TSepDataContainer d;
  d.SetStr(1, "x");
  d.SetList(2, std::make_unique<PairList>());
  TMemoryStream out;
  EXPECT_THROW(d.SaveToStream(out), Error);
  EXPECT_EQ(out.Size(), 0);  // nothing half-written
}

// A refused stream leaves the target and the stream position as they were.
void ExpectRefused(TDataContainer& target, const std::vector<uint8_t>& bytes,
                   const std::string& what) {
  // Snapshot taken before the load, so the check below covers every entry and owned object.
  std::vector<uint8_t> before = Save(target);
  TMemoryStream s = StreamOf(bytes);
  std::string error;
  EXPECT_FALSE(target.LoadFromStream(s, &error)) << what;
  EXPECT_NE(error.find("(TDataContainer.LoadFromStream)"), std::string::npos) << what;
  EXPECT_EQ(Save(target), before) << what;
  EXPECT_EQ(s.Position(), 0) << what;
}

// Every proper prefix, from 1 byte to one byte short, is refused, including cuts inside the list
// record and the child block.
TEST(ContainerStream, StreamsCutShortAreRefusedAtEveryLength) {
  TSepDataContainer full;
  FillAllKinds(full);
  auto list = std::make_unique<TSortedList>();
  list->AddValue(1);
  full.SetList(1, std::move(list));
  full.GetChild(2)->SetStr(1, "inner");
  const std::vector<uint8_t> bytes = Save(full);

  TSepDataContainer target;
  target.SetStr(1, "keep me");
  for (size_t cut = 1; cut < bytes.size(); ++cut)
    ExpectRefused(target, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut),
                  "cut at " + std::to_string(cut));
  EXPECT_EQ(target.GetStr(1), "keep me");
}

// Bytes of a one-entry container: a String "ab" under key 1, then no owned objects.
std::vector<uint8_t> OneEntry() {
  // Calls the base SetStr, so the String is stored under key 1 unshifted; missing_object below
  // relies on that key.
  TSepDataContainer c;
  c.TDataContainer::SetStr(1, "ab");
  return Save(c);
}

// Overwrites four bytes at at with word, little-endian, on a copy.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, uint32_t word) {
  StoreLe32(bytes.data() + at, word);
  return bytes;
}

TEST(ContainerStream, BadBytesAreRefused) {
  // Layout of OneEntry: count @0, entry @4 (kind @4, key @5, offset @9, length @13), used @17,
  // garbage @21, buffer @25 (3 bytes), owned object count @28.
  const std::vector<uint8_t> good = OneEntry();
  // 32 bytes: count 4, one entry 13, used and garbage 8, buffer 3, owned count 4.
  ASSERT_EQ(good.size(), 32u);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  auto kind = [&](uint8_t k) {
    std::vector<uint8_t> b = good;
    b[4] = k;
    return b;
  };
  // The one entry copied twice, both under key 1 and pointing at the same buffer, so the second
  // repeats the key.
  std::vector<uint8_t> two_entries = {2, 0, 0, 0};
  for (int i = 0; i < 2; ++i)
    two_entries.insert(two_entries.end(), good.begin() + 4, good.begin() + 17);
  two_entries.insert(two_entries.end(), good.begin() + 17, good.end());
  // Built by hand: count 1, a kind 5 (Boolean) entry under key 1 whose value field holds 2, then
  // zero used, garbage and owned counts, 29 bytes in all.
  std::vector<uint8_t> flag = {1, 0, 0, 0, 5, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0,
                               0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> missing_object = good;
  // An owned object naming key 1, which holds a String rather than a marker.
  missing_object.resize(28);
  // Owned count 1, key 1, then tag 2.
  for (uint8_t b : {1, 0, 0, 0, 1, 0, 0, 0, 2}) missing_object.push_back(b);
  const Case cases[] = {
      {"negative count", Patched(good, 0, 0xFFFFFFFF)},
      {"count beyond the end", Patched(good, 0, 1000)},
      {"kind 4", kind(4)},
      {"kind 8, a pointer", kind(8)},
      {"kind 9", kind(9)},
      {"kind 255", kind(255)},
      {"offset outside the buffer", Patched(good, 9, 2)},
      {"length outside the buffer", Patched(good, 13, 3)},
      {"huge length", Patched(good, 13, 0x80000000)},
      {"negative used length", Patched(good, 17, 0xFFFFFFFF)},
      {"garbage above used", Patched(good, 21, 4)},
      {"repeated key", two_entries},
      {"flag of 2", flag},
      {"object without a marker", missing_object},
      {"negative object count", Patched(good, 28, 0xFFFFFFFF)},
  };
  for (const Case& c : cases) {
    TSepDataContainer target;
    // The target holds an entry, so the check that it is unchanged means something.
    target.SetInt(3, 3);
    ExpectRefused(target, c.bytes, c.what);
  }
}

TEST(ContainerStream, BadOwnedObjectsAreRefused) {
  TSepDataContainer c;
  auto list = std::make_unique<TSortedList>();
  list->AddValue(1);
  list->AddValue(2);
  c.SetList(0, std::move(list));
  const std::vector<uint8_t> good = Save(c);
  // One Integer marker entry (4 + 13), used and garbage 0 (8), object count @25, key @29,
  // type @33, duplicates @34, list length @35, values @39.
  ASSERT_EQ(good.size(), 47u);
  auto at = [&](size_t i, uint8_t v) {
    std::vector<uint8_t> b = good;
    b[i] = v;
    return b;
  };
  // Sets the second list value, at 43, to 1, the same as the first.
  std::vector<uint8_t> repeated_value = Patched(good, 43, 1);
  std::vector<uint8_t> twice = good;
  // The object count becomes 2 and the single record is appended again, so one key is read twice.
  StoreLe32(twice.data() + 25, 2);
  twice.insert(twice.end(), good.begin() + 29, good.end());
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"object type 0", at(33, 0)},
      {"object type 4", at(33, 4)},
      {"duplicates flag 2", at(34, 2)},
      {"list longer than the stream", Patched(good, 35, 100)},
      {"repeated value in a list without duplicates", repeated_value},
      {"key of no entry", Patched(good, 29, 12345)},
      {"marker holding 0", Patched(good, 9, 0)},
      {"object listed twice", twice},
  };
  for (const auto& [what, bytes] : cases) {
    TSepDataContainer target;
    target.SetStr(1, "mine");
    ExpectRefused(target, bytes, what);
  }
}

TEST(ContainerStream, NestingIsLimited) {
  TSepDataContainer root;
  TSepDataContainer* level = &root;
  for (int i = 0; i < TContainerReader::kMaxDepth; ++i)
    level = static_cast<TSepDataContainer*>(level->GetChild(1));
  TSepDataContainer target;
  ExpectRefused(target, Save(root), "too deep");

  TSepDataContainer shallow;
  shallow.GetChild(1)->SetStr(1, "ok");
  TMemoryStream s = StreamOf(Save(shallow));
  EXPECT_TRUE(target.LoadFromStream(s));
}

TEST(ContainerStream, UnknownChildIdIsRefused) {
  Node root;
  root.AddChild(std::make_unique<Node>());
  std::vector<uint8_t> bytes = Save(root);
  // count 0 @0, child count @4, first child id @8.
  StoreLe32(bytes.data() + 8, 99);
  Node target;
  target.weight = 3;
  ExpectRefused(target, bytes, "unknown id");
  EXPECT_EQ(target.weight, 3);
}

}  // namespace
}  // namespace quillon

/*
 * Gives each accessor family its own key range by adding a fixed constant to the caller's key
 * before calling the base container. It also keeps lists, sub-containers and reference-counted
 * objects in a map under the shifted key. StoreOwned pairs every owned key with an Integer marker
 * entry in the base container, holding 1 while something is held and 0 once the key is emptied, so
 * the base's entries record which keys carry an object. Assign builds every copy before it touches
 * this container. WriteOwnFields appends, after the base fields, a count and one tagged record per
 * non-reference object, and ReadOwnFields checks each record against a marker the base read just
 * before.
 */
#include "editing/containers/sep_data_container.h"

#include <array>
#include <typeinfo>

#include "container_stream.h"
#include "foundation/error.h"
#include "foundation/sorted_list.h"

namespace quillon {
namespace {

// Pairs a key family with the constant FamilyKey adds to caller keys of that family.
struct FamilyOffset {
  TKeyFamily family;
  uint32_t offset;
};

// Caller key 1 becomes 0x10000000 as a Str key and 0x30000000 as an Int key. Ref key 1 becomes
// 0x80000000, which reads back as the most negative int32. Families can still meet: Wide key -1
// and Str key 0x0FFFFFFF both give 0x1FFFFFFE.
constexpr std::array<FamilyOffset, 8> kFamilyOffsets = {{
    {TKeyFamily::Str, 0x0FFFFFFF},
    {TKeyFamily::Wide, 0x1FFFFFFF},
    {TKeyFamily::Int, 0x2FFFFFFF},
    {TKeyFamily::Bool, 0x3FFFFFFF},
    {TKeyFamily::List, 0x4FFFFFFF},
    {TKeyFamily::Child, 0x5FFFFFFF},
    {TKeyFamily::Guid, 0x6FFFFFFF},
    {TKeyFamily::Ref, 0x7FFFFFFF},
}};

// The object kinds of the stream form's owned-object section.
// A sub-container travels as a length-prefixed block, so the fields a subclass adds to it are
// stepped over by a reader that rebuilds it as one of the two base classes.
enum class OwnedTag : uint8_t { IntegerList = 1, PointerList = 2, SepChild = 3, PlainChild = 4 };

// Raised through CopySortedList, and so out of Assign, when a sorted list that is not exactly
// TSortedList yields no copy.
constexpr char kUnexpectedClass[] = "(TSepDataContainer.Assign) Unexpected class type";
// Raised by WriteOwnFields for any sorted list whose class is not exactly TSortedList.
constexpr char kUnwritableList[] =
    "(TSepDataContainer.SaveToStream) Only integer sorted lists can be written";

// A held object is marked by the value 1 in its Integer entry, none by 0.
constexpr int32_t kHeld = 1;

// Exact-type test, so a class derived from TSortedList fails it: Assign copies such a list through
// Duplicate, and WriteOwnFields refuses to write it.
bool IsIntegerList(const TCustomSortedList& list) {
  return typeid(list) == typeid(TSortedList);
}

// A TSortedList is copied with Assign into a fresh TSortedList, and any other class must supply
// Duplicate. An Error thrown by Duplicate and a null result both become kUnexpectedClass, which
// escapes Assign before it has changed anything.
std::unique_ptr<TCustomSortedList> CopySortedList(const TCustomSortedList& list) {
  if (IsIntegerList(list)) {
    auto copy = std::make_unique<TSortedList>();
    copy->Assign(list);
    return copy;
  }
  std::unique_ptr<TCustomSortedList> copy;
  try {
    copy = list.Duplicate();
  } catch (const Error&) {
    throw Error(kUnexpectedClass);
  }
  if (!copy) throw Error(kUnexpectedClass);
  return copy;
}

// Compares position by position under a's Compare, after the counts and duplicate settings match.
// Two lists holding {1, 2} match, while {1, 2} and {1, 3} fail at index 1.
bool SameSortedLists(const TCustomSortedList& a, const TCustomSortedList& b) {
  if (a.Count() != b.Count() || a.Duplicates() != b.Duplicates()) return false;
  for (int i = 0; i < a.Count(); ++i)
    if (a.Compare(a.Item(i), b.Item(i)) != 0) return false;
  return true;
}

}  // namespace

// Linear search of the table; a value not found there gets 0 and so leaves the key unchanged.
uint32_t KeyFamilyOffset(TKeyFamily family) {
  for (const FamilyOffset& f : kFamilyOffsets)
    if (f.family == family) return f.offset;
  return 0;
}

// Adds in unsigned arithmetic so that overflow wraps: Bool key 0x50000000 plus 0x3FFFFFFF gives
// 0x8FFFFFFF, which is cast back to a negative int32.
int32_t FamilyKey(TKeyFamily family, int32_t key) {
  return static_cast<int32_t>(static_cast<uint32_t>(key) + KeyFamilyOffset(family));
}

TSepDataContainer::TSepDataContainer() = default;
TSepDataContainer::~TSepDataContainer() = default;

// Every typed accessor shifts the key into its family's range before calling the base, so
// SetStr(1, ...) and SetInt(1, ...) land on 0x10000000 and 0x30000000 and do not overwrite each
// other.
std::string TSepDataContainer::GetStr(int32_t key) const {
  return TDataContainer::GetStr(FamilyKey(TKeyFamily::Str, key));
}
void TSepDataContainer::SetStr(int32_t key, std::string_view text) {
  TDataContainer::SetStr(FamilyKey(TKeyFamily::Str, key), text);
}
int32_t TSepDataContainer::GetInt(int32_t key) const {
  return TDataContainer::GetInt(FamilyKey(TKeyFamily::Int, key));
}
void TSepDataContainer::SetInt(int32_t key, int32_t value) {
  TDataContainer::SetInt(FamilyKey(TKeyFamily::Int, key), value);
}
std::u16string TSepDataContainer::GetWide(int32_t key) const {
  return TDataContainer::GetWide(FamilyKey(TKeyFamily::Wide, key));
}
void TSepDataContainer::SetWide(int32_t key, std::u16string_view text) {
  TDataContainer::SetWide(FamilyKey(TKeyFamily::Wide, key), text);
}
bool TSepDataContainer::GetBool(int32_t key) const {
  return TDataContainer::GetBool(FamilyKey(TKeyFamily::Bool, key));
}
void TSepDataContainer::SetBool(int32_t key, bool value) {
  TDataContainer::SetBool(FamilyKey(TKeyFamily::Bool, key), value);
}

// Replaces whatever sat under stored_key. An Owned whose four pointers are all null stores nothing
// but still leaves a 0 marker, so the key stays present as an Integer entry. Erasing before
// emplacing frees the old object.
void TSepDataContainer::StoreOwned(int32_t stored_key, Owned owned) {
  const bool held = owned.ref || owned.sorted || owned.pointers || owned.child;
  // The marker entry is an Integer whatever was written under the key before.
  if (HasKey(stored_key) && GetKind(stored_key) != TValueKind::Integer)
    SetKind(stored_key, TValueKind::Integer);
  owned_.erase(stored_key);
  if (held) owned_.emplace(stored_key, std::move(owned));
  // Calls the base SetInt because stored_key is already shifted, and this class's own SetInt would
  // shift it a second time.
  TDataContainer::SetInt(stored_key, held ? kHeld : 0);
  Changed(stored_key);
}

// Returns the held child, or creates an empty TSepDataContainer and stores it through StoreOwned.
// A first call therefore also writes a marker entry and changes the container.
TDataContainer* TSepDataContainer::GetChild(int32_t key) {
  const int32_t stored = FamilyKey(TKeyFamily::Child, key);
  auto it = owned_.find(stored);
  if (it != owned_.end() && it->second.child) return it->second.child.get();
  Owned owned;
  owned.child = std::make_unique<TSepDataContainer>();
  // Pointer taken before the move; the map owns the child, so the pointer stays valid until the
  // key is replaced, cleared or the container is destroyed.
  TDataContainer* child = owned.child.get();
  StoreOwned(stored, std::move(owned));
  return child;
}

void TSepDataContainer::SetChild(int32_t key, std::unique_ptr<TDataContainer> child) {
  Owned owned;
  owned.child = std::move(child);
  StoreOwned(FamilyKey(TKeyFamily::Child, key), std::move(owned));
}

const TDataContainer* TSepDataContainer::FindChild(int32_t key) const {
  auto it = owned_.find(FamilyKey(TKeyFamily::Child, key));
  return it == owned_.end() ? nullptr : it->second.child.get();
}

// Sorted and pointer lists share the List family and one Owned slot set, so setting either kind of
// list under a key replaces the other kind stored there.
TCustomSortedList* TSepDataContainer::GetList(int32_t key) const {
  auto it = owned_.find(FamilyKey(TKeyFamily::List, key));
  return it == owned_.end() ? nullptr : it->second.sorted.get();
}

TPointerList* TSepDataContainer::GetPointerList(int32_t key) const {
  auto it = owned_.find(FamilyKey(TKeyFamily::List, key));
  return it == owned_.end() ? nullptr : it->second.pointers.get();
}

void TSepDataContainer::SetList(int32_t key, std::unique_ptr<TCustomSortedList> list) {
  Owned owned;
  owned.sorted = std::move(list);
  StoreOwned(FamilyKey(TKeyFamily::List, key), std::move(owned));
}

void TSepDataContainer::SetList(int32_t key, std::unique_ptr<TPointerList> list) {
  Owned owned;
  owned.pointers = std::move(list);
  StoreOwned(FamilyKey(TKeyFamily::List, key), std::move(owned));
}

TRefObject* TSepDataContainer::GetRef(int32_t key) const {
  auto it = owned_.find(FamilyKey(TKeyFamily::Ref, key));
  return it == owned_.end() ? nullptr : it->second.ref.get();
}

void TSepDataContainer::SetRef(int32_t key, TRefObject* object) {
  Owned owned;
  // The new reference is taken before the old one goes, so setting the held object again keeps
  // it alive.
  if (object != nullptr) owned.ref.reset(object->AddRef());
  StoreOwned(FamilyKey(TKeyFamily::Ref, key), std::move(owned));
}

bool TSepDataContainer::ReadGuid(int32_t key, TGuid& guid) const {
  guid = TGuid{};
  const int32_t stored = FamilyKey(TKeyFamily::Guid, key);
  if (ValueSize(stored) != 16) return false;
  ReadValue(stored, guid.bytes.data(), 16);
  return true;
}

// Binary entries keep the key unchanged in the base, so only the Guid shift keeps a GUID apart
// from a binary value set under the same caller key.
void TSepDataContainer::SetGuid(int32_t key, const TGuid& guid) {
  SetBinary(FamilyKey(TKeyFamily::Guid, key), guid.bytes.data(), 16);
}

void TSepDataContainer::Clear() {
  owned_.clear();
  TDataContainer::Clear();
}

// Assigning to itself leaves owned_ alone, because clearing it before copying would destroy the
// objects being copied.
void TSepDataContainer::Assign(const TDataContainer* source) {
  if (source == this) {
    TDataContainer::Assign(source);
    return;
  }
  // Copies first, so a list that cannot be copied leaves this container as it was.
  std::map<int32_t, Owned> copies;
  // A source that is not a TSepDataContainer contributes no owned objects, so this container ends
  // with none.
  if (const auto* sep = dynamic_cast<const TSepDataContainer*>(source)) {
    for (const auto& [key, owned] : sep->owned_) {
      Owned copy;
      if (owned.ref) copy.ref.reset(owned.ref->AddRef());
      if (owned.sorted) copy.sorted = CopySortedList(*owned.sorted);
      if (owned.pointers) copy.pointers = std::make_unique<TPointerList>(*owned.pointers);
      if (owned.child) copy.child = owned.child->Clone();
      copies.emplace(key, std::move(copy));
    }
  }
  // Reached only after every copy succeeded. The old objects are freed here, the base takes the
  // source's entries and markers, and the copies then replace the map wholesale.
  owned_.clear();
  TDataContainer::Assign(source);
  owned_ = std::move(copies);
}

// NewInstance is virtual, so a subclass that overrides it gets a copy of its own type, which
// Assign then fills.
std::unique_ptr<TDataContainer> TSepDataContainer::Clone() const {
  std::unique_ptr<TDataContainer> copy = NewInstance();
  copy->Assign(this);
  return copy;
}

std::unique_ptr<TDataContainer> TSepDataContainer::NewInstance() const {
  return std::make_unique<TSepDataContainer>();
}

// After the base compares the entries, markers included, the owned maps must have the same keys.
// References are compared by identity, and lists and children by content. A plain TDataContainer
// is compared against an empty map, so it matches only when this container owns nothing.
bool TSepDataContainer::SameValues(const TDataContainer* other) const {
  if (!TDataContainer::SameValues(other)) return false;
  const auto* sep = dynamic_cast<const TSepDataContainer*>(other);
  const std::map<int32_t, Owned> none;
  const auto& theirs = sep ? sep->owned_ : none;
  if (owned_.size() != theirs.size()) return false;
  for (const auto& [key, mine] : owned_) {
    auto it = theirs.find(key);
    if (it == theirs.end()) return false;
    const Owned& their = it->second;
    if (mine.ref.get() != their.ref.get()) return false;
    // Checks which slots are filled on both sides before the lines below dereference theirs.
    if (!!mine.sorted != !!their.sorted || !!mine.pointers != !!their.pointers ||
        !!mine.child != !!their.child)
      return false;
    if (mine.sorted && !SameSortedLists(*mine.sorted, *their.sorted)) return false;
    // Pointer lists are equal when they hold the same addresses in the same order.
    if (mine.pointers && mine.pointers->items != their.pointers->items) return false;
    if (mine.child && !mine.child->SameValues(their.child.get())) return false;
  }
  return true;
}

// Objects held by reference are left out, but their markers holding 1 were already written with
// the base entries. The reader accepts a marker that no record names, so such a container reads
// back with the markers and no objects.
void TSepDataContainer::WriteOwnFields(TContainerWriter& out) const {
  TDataContainer::WriteOwnFields(out);
  const auto streamed = [](const Owned& owned) { return !owned.ref; };
  int32_t count = 0;
  // Counted in a separate pass because the count is written before the records.
  for (const auto& entry : owned_) count += streamed(entry.second) ? 1 : 0;
  out.WriteInt32(count);
  for (const auto& [key, owned] : owned_) {
    if (!streamed(owned)) continue;
    out.WriteInt32(key);
    if (owned.sorted) {
      if (!IsIntegerList(*owned.sorted)) throw Error(kUnwritableList);
      const auto& list = static_cast<const TSortedList&>(*owned.sorted);
      out.WriteByte(static_cast<uint8_t>(OwnedTag::IntegerList));
      out.WriteByte(list.Duplicates() ? 1 : 0);
      out.WriteInt32(list.Count());
      // A duplicates list built from 5, -1, 5 writes tag 1, flag 1, count 3, then -1, 5 and 5 as
      // Int32s in sorted order.
      for (int i = 0; i < list.Count(); ++i) out.WriteInt32(list.Value(i));
    } else if (owned.pointers) {
      // The items are borrowed pointers, meaningless to any reader: the list travels empty.
      out.WriteByte(static_cast<uint8_t>(OwnedTag::PointerList));
    } else {
      const TDataContainer* child = owned.child.get();
      // dynamic_cast rather than typeid, so any subclass of TSepDataContainer is tagged SepChild
      // and is rebuilt as a TSepDataContainer.
      const bool sep = dynamic_cast<const TSepDataContainer*>(child) != nullptr;
      out.WriteByte(static_cast<uint8_t>(sep ? OwnedTag::SepChild : OwnedTag::PlainChild));
      out.WriteBlock([child](TContainerWriter& block) { child->WriteStreamForm(block); });
    }
  }
}

void TSepDataContainer::ReadOwnFields(TContainerReader& in) {
  TDataContainer::ReadOwnFields(in);
  // Each object names the key of its marker entry: an Integer entry holding 1 that was read
  // above. Anything else is a reference to nothing.
  int32_t n = in.ReadCount(5, "owned object count");
  for (int32_t i = 0; i < n; ++i) {
    const int32_t key = in.ReadInt32();
    if (!HasKey(key) || GetKind(key) != TValueKind::Integer || TDataContainer::GetInt(key) != kHeld)
      in.Fail("Owned object " + std::to_string(i) + " refers to no marker entry");
    // A key already filled during this read means the stream names the same object twice.
    if (owned_.count(key)) in.Fail("Owned object " + std::to_string(i) + " repeated");
    Owned owned;
    const uint8_t tag = in.ReadByte();
    switch (static_cast<OwnedTag>(tag)) {
      case OwnedTag::IntegerList: {
        const uint8_t duplicates = in.ReadByte();
        if (duplicates > 1) in.Fail("Bad duplicates flag of a list");
        auto list = std::make_unique<TSortedList>();
        list->SetDuplicates(duplicates == 1);
        const int32_t count = in.ReadCount(4, "list length");
        for (int32_t k = 0; k < count; ++k)
          if (list->AddValue(in.ReadInt32()) < 0) in.Fail("Repeated value in a list");
        owned.sorted = std::move(list);
        break;
      }
      case OwnedTag::PointerList:
        owned.pointers = std::make_unique<TPointerList>();
        break;
      case OwnedTag::SepChild:
      case OwnedTag::PlainChild: {
        std::unique_ptr<TDataContainer> child;
        if (static_cast<OwnedTag>(tag) == OwnedTag::SepChild)
          child = std::make_unique<TSepDataContainer>();
        else
          child = std::make_unique<TDataContainer>();
        // The child reads its whole stream form inside the block, one level deeper; the nesting
        // test shows that the reader limits this depth.
        in.ReadBlock([&](TContainerReader& block) { child->ReadStreamForm(block); });
        owned.child = std::move(child);
        break;
      }
      default:
        in.Fail("Bad owned object type " + std::to_string(tag));
    }
    owned_.emplace(key, std::move(owned));
  }
}

}  // namespace quillon

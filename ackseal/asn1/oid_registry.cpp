/*
 * Indexes the fixed kOidTable of identifiers. An index maps to arcs, a DER encoding and a class
 * name, and arcs map back to an index by binary search. The arcs are parsed from the dotted
 * strings into one flat array on first use. A separate per-index table of object factories,
 * guarded by a shared mutex, is filled by RegisterClass and read by ClassOf, IsImplemented and
 * Create; ClassOf falls back to an unimplemented-object factory.
 */
#include "ackseal/asn1/oid_registry.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "ackseal/asn1/asn1_primitive.h"
#include "ackseal/asn1/der_writer.h"
#include "foundation/error.h"

namespace quillon::ackseal::oid_registry {

namespace {

constexpr bool TableIsWellFormed() {
  for (size_t i = 0; i < kOidCount; ++i) {
    if (!detail::IsDotted(kOidTable[i].dotted)) return false;
    if (i > 0 && detail::CompareDotted(kOidTable[i - 1].dotted, kOidTable[i].dotted) >= 0) {
      return false;
    }
  }
  return true;
}
static_assert(kOidCount == 382);
// Lookup's binary search depends on this strict ascending order; a duplicate or out-of-order entry
// stops the build.
static_assert(TableIsWellFormed(), "identifiers must be well formed and strictly ascending");

// The arcs of all entries as one flat array with a start offset per entry.
struct FlatArcs {
  std::vector<uint32_t> arcs;
  std::array<uint32_t, kOidCount + 1> offsets{};
};

// A function-local static, which C++ initializes once even with concurrent callers. oid is used
// without a check, relying on the IsDotted assertion above.
const FlatArcs& Flat() {
  static const FlatArcs flat = [] {
    FlatArcs f;
    for (size_t i = 0; i < kOidCount; ++i) {
      f.offsets[i] = static_cast<uint32_t>(f.arcs.size());
      const auto oid = ObjectIdentifier::FromString(kOidTable[i].dotted);
      f.arcs.insert(f.arcs.end(), oid->arcs().begin(), oid->arcs().end());
    }
    // The closing offset lets every entry i span offsets[i] to offsets[i + 1], the last entry
    // included.
    f.offsets[kOidCount] = static_cast<uint32_t>(f.arcs.size());
    return f;
  }();
  return flat;
}

struct ClassTable {
  std::shared_mutex mutex;
  // A null factory means no class is registered for that index.
  std::array<ObjectFactory, kOidCount> factories{};
};

ClassTable& Classes() {
  static ClassTable table;
  return table;
}

}  // namespace

std::span<const uint32_t> Arcs(uint16_t index) {
  if (index >= kOidCount) return {};
  const FlatArcs& f = Flat();
  return std::span<const uint32_t>(f.arcs).subspan(f.offsets[index],
                                                   f.offsets[index + 1] - f.offsets[index]);
}

ObjectIdentifier Identifier(uint16_t index) {
  const auto arcs = Arcs(index);
  return ObjectIdentifier(std::vector<uint32_t>(arcs.begin(), arcs.end()));
}

uint16_t Lookup(std::span<const uint32_t> arcs) {
  // The table is strictly ascending, so the first equal entry is the only one.
  size_t lo = 0, hi = kOidCount;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const auto entry = Arcs(static_cast<uint16_t>(mid));
    // Compares arc by arc, with a prefix sorting first: the same order ObjectIdentifier uses.
    const auto c = std::lexicographical_compare_three_way(entry.begin(), entry.end(), arcs.begin(),
                                                          arcs.end());
    if (c == 0) return static_cast<uint16_t>(mid);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return kUnknownOid;
}

uint16_t Lookup(const ObjectIdentifier& oid) {
  return Lookup(oid.arcs());
}

ByteBuffer Encoding(uint16_t index) {
  if (index >= kOidCount) return {};
  return EncodeOid(Arcs(index)).value();
}

std::string_view ClassName(uint16_t index) {
  return index < kOidCount ? kOidTable[index].class_name : std::string_view();
}

uint16_t IndexOfClassName(std::string_view class_name) {
  if (class_name.empty()) return kUnknownOid;
  // A linear scan that returns the first match; an empty name never matches.
  for (uint16_t i = 0; i < kOidCount; ++i) {
    if (kOidTable[i].class_name == class_name) return i;
  }
  return kUnknownOid;
}

void RegisterClass(uint16_t index, ObjectFactory factory) {
  if (index >= kOidCount) throw Error("Object identifier index out of range");
  ClassTable& table = Classes();
  std::unique_lock lock(table.mutex);
  table.factories[index] = factory;
}

ObjectFactory ClassOf(uint16_t index) {
  // An index of exactly kOidCount gets the unimplemented-object factory without touching the
  // table; only larger indexes get null.
  if (index > kOidCount) return nullptr;
  if (index < kOidCount) {
    ClassTable& table = Classes();
    std::shared_lock lock(table.mutex);
    if (table.factories[index] != nullptr) return table.factories[index];
  }
  return &MakeObject<TsmIdentifiedObjectUnimplemented>;
}

bool IsImplemented(uint16_t index) {
  if (index >= kOidCount) return false;
  ClassTable& table = Classes();
  std::shared_lock lock(table.mutex);
  return table.factories[index] != nullptr;
}

std::unique_ptr<TsmIdentifiedObject> Create(uint16_t index) {
  const ObjectFactory factory = ClassOf(index);
  return factory != nullptr ? factory() : nullptr;
}

bool ReadOidIndex(DerData data, size_t& pos, uint16_t& index) {
  ObjectIdentifier oid;
  if (!ReadOid(data, pos, oid)) return false;
  // An unknown identifier still succeeds, with index set to kUnknownOid and pos moved past the
  // element.
  index = Lookup(oid);
  return true;
}

bool PeekSequenceOid(DerData data, size_t pos, uint16_t& index) {
  // pos is taken by value, so the caller's position does not move.
  ASN1Frame frame;
  return OpenSequence(data, pos, frame) && MoreElements(data, pos, frame) &&
         ReadOidIndex(data, pos, index);
}

}  // namespace quillon::ackseal::oid_registry

#pragma once
// The object identifier registry: the fixed table of oid_table.h plus, for every index, the class
// to instantiate. Objects keep the index, never the arcs. kUnknownOid (the table size) stands for
// an identifier that is not registered.
//
// Classes are bound at start-up by the folders that define them, before any decoding, e.g.
//   oid_registry::RegisterClass<TaGOST34311>(oid::kGost34311);
// Lookups may then run on any thread.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "ackseal/asn1/byte_buffer.h"
#include "ackseal/asn1/der_reader.h"
#include "ackseal/asn1/oid_codec.h"
#include "ackseal/asn1/oid_table.h"

namespace quillon::ackseal {

class TsmIdentifiedObject;

// The virtual constructor of a registered class.
using ObjectFactory = std::unique_ptr<TsmIdentifiedObject> (*)();

template <class T>
std::unique_ptr<TsmIdentifiedObject> MakeObject() {
  return std::make_unique<T>();
}

inline constexpr uint16_t kUnknownOid = kOidCount;

namespace oid_registry {

namespace detail {

// The arcs of a dotted text, one by one; false when the text is not "digits(.digits)*" with every
// arc below 2^32.
constexpr bool IsDotted(std::string_view s) {
  if (s.empty()) return false;
  uint64_t arc = 0;
  bool digit_seen = false;
  for (char c : s) {
    if (c == '.') {
      if (!digit_seen) return false;
      arc = 0;
      digit_seen = false;
    } else if (c >= '0' && c <= '9') {
      arc = arc * 10 + static_cast<uint64_t>(c - '0');
      if (arc > 0xFFFFFFFFu) return false;
      digit_seen = true;
    } else {
      return false;
    }
  }
  return digit_seen;
}

// Arc-by-arc comparison of two well-formed dotted texts: negative, zero or positive.
constexpr int CompareDotted(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (true) {
    const bool end_a = i >= a.size(), end_b = j >= b.size();
    if (end_a || end_b) return end_a && end_b ? 0 : (end_a ? -1 : 1);
    uint64_t x = 0, y = 0;
    while (i < a.size() && a[i] != '.') x = x * 10 + static_cast<uint64_t>(a[i++] - '0');
    while (j < b.size() && b[j] != '.') y = y * 10 + static_cast<uint64_t>(b[j++] - '0');
    if (x != y) return x < y ? -1 : 1;
    i += i < a.size();
    j += j < b.size();
  }
}

}  // namespace detail

// The index of a dotted identifier, or kUnknownOid; usable in constant expressions.
constexpr uint16_t IndexOf(std::string_view dotted) {
  if (!detail::IsDotted(dotted)) return kUnknownOid;
  size_t lo = 0, hi = kOidCount;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const int c = detail::CompareDotted(kOidTable[mid].dotted, dotted);
    if (c == 0) return static_cast<uint16_t>(mid);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return kUnknownOid;
}

// The index whose arcs equal these (lengths included), or kUnknownOid.
uint16_t Lookup(std::span<const uint32_t> arcs);
uint16_t Lookup(const ObjectIdentifier& oid);
// The arcs of an index; empty for kUnknownOid and beyond.
std::span<const uint32_t> Arcs(uint16_t index);
ObjectIdentifier Identifier(uint16_t index);
// The DER OBJECT IDENTIFIER of an index; empty for kUnknownOid and beyond.
ByteBuffer Encoding(uint16_t index);

// The class name the table gives an index ("" when none), and the index of a class name
// (kUnknownOid when no entry carries it).
std::string_view ClassName(uint16_t index);
uint16_t IndexOfClassName(std::string_view class_name);

// Binds the class of an index below kUnknownOid, replacing an earlier binding; a null factory
// unbinds. Throws quillon::Error for an index out of range.
void RegisterClass(uint16_t index, ObjectFactory factory);
template <class T>
void RegisterClass(uint16_t index) {
  RegisterClass(index, &MakeObject<T>);
}
// The bound class; the placeholder TsmIdentifiedObjectUnimplemented for an index without one and
// for kUnknownOid; null beyond kUnknownOid.
ObjectFactory ClassOf(uint16_t index);
bool IsImplemented(uint16_t index);
// A new object of ClassOf(index); null beyond kUnknownOid.
std::unique_ptr<TsmIdentifiedObject> Create(uint16_t index);

// An OBJECT IDENTIFIER element as an index (kUnknownOid when well-formed but not registered).
// Same position contract as the DER readers.
bool ReadOidIndex(DerData data, size_t& pos, uint16_t& index);
// The index of the OBJECT IDENTIFIER that opens the SEQUENCE at pos (AlgorithmIdentifier,
// Attribute, Extension...), without moving; false when there is no such SEQUENCE.
bool PeekSequenceOid(DerData data, size_t pos, uint16_t& index);

}  // namespace oid_registry

// Indexes of the identifiers of the signing path.
namespace oid {
inline constexpr uint16_t kGost34311 = oid_registry::IndexOf("1.2.804.2.1.1.1.1.2.1");
inline constexpr uint16_t kDstu4145LittleEndian = oid_registry::IndexOf("1.2.804.2.1.1.1.1.3.1.1");
inline constexpr uint16_t kDstu4145BigEndian = oid_registry::IndexOf("1.2.804.2.1.1.1.1.3.1.1.1.1");
inline constexpr uint16_t kData = oid_registry::IndexOf("1.2.840.113549.1.7.1");
inline constexpr uint16_t kSignedData = oid_registry::IndexOf("1.2.840.113549.1.7.2");
inline constexpr uint16_t kTstInfo = oid_registry::IndexOf("1.2.840.113549.1.9.16.1.4");
inline constexpr uint16_t kContentType = oid_registry::IndexOf("1.2.840.113549.1.9.3");
inline constexpr uint16_t kMessageDigest = oid_registry::IndexOf("1.2.840.113549.1.9.4");
inline constexpr uint16_t kSigningTime = oid_registry::IndexOf("1.2.840.113549.1.9.5");
inline constexpr uint16_t kCounterSignature = oid_registry::IndexOf("1.2.840.113549.1.9.6");
inline constexpr uint16_t kSigningCertificate = oid_registry::IndexOf("1.2.840.113549.1.9.16.2.12");
inline constexpr uint16_t kSignatureTimeStampToken =
    oid_registry::IndexOf("1.2.840.113549.1.9.16.2.14");
inline constexpr uint16_t kBinarySigningTime = oid_registry::IndexOf("1.2.840.113549.1.9.16.2.46");
inline constexpr uint16_t kMicrosoftTimeStampRequest =
    oid_registry::IndexOf("1.3.6.1.4.1.311.3.2.1");
}  // namespace oid

}  // namespace quillon::ackseal

#pragma once
// Object identifiers: the arcs, their dotted text and their DER encoding.
//
// The first two arcs share one subidentifier, 40 * first + second, written base 128 like every
// other arc, so 2.999 is 88 37. A first arc above 2, or a second arc of 40 or more under 0 and 1,
// has no encoding. Limits: at most kMaxOidArcs arcs, at most kMaxOidContent content bytes when
// writing, and every arc fits in 32 bits.

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ackseal/asn1/byte_buffer.h"

namespace quillon::ackseal {

inline constexpr size_t kMaxOidArcs = 20;
inline constexpr size_t kMaxOidContent = 81;

class ObjectIdentifier {
 public:
  ObjectIdentifier() = default;
  explicit ObjectIdentifier(std::vector<uint32_t> arcs) : arcs_(std::move(arcs)) {}
  ObjectIdentifier(std::initializer_list<uint32_t> arcs) : arcs_(arcs) {}

  // "1.2.840.113549": decimal arcs separated by single dots; none when malformed or an arc does
  // not fit in 32 bits.
  static std::optional<ObjectIdentifier> FromString(std::string_view dotted);
  std::string ToString() const;

  const std::vector<uint32_t>& arcs() const { return arcs_; }
  size_t size() const { return arcs_.size(); }
  bool empty() const { return arcs_.empty(); }

  // Arc by arc; a prefix sorts before its extensions (the registry's order).
  friend auto operator<=>(const ObjectIdentifier&, const ObjectIdentifier&) = default;
  friend bool operator==(const ObjectIdentifier&, const ObjectIdentifier&) = default;

 private:
  std::vector<uint32_t> arcs_;
};

// The content octets of an OBJECT IDENTIFIER; none when the identifier cannot be encoded.
std::optional<ByteBuffer> EncodeOidContent(std::span<const uint32_t> arcs);
// The content octets back to arcs; none for empty content, a truncated or non-minimal
// subidentifier, an arc beyond 32 bits or more than kMaxOidArcs arcs.
std::optional<ObjectIdentifier> DecodeOidContent(std::span<const uint8_t> content);

}  // namespace quillon::ackseal

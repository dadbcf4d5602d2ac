/*
 * Converts object identifiers between dotted text, arc vectors and DER content octets. Encoding
 * folds the first two arcs into one subidentifier and writes each subidentifier base 128. Decoding
 * reads them back with ReadBase128, which requires minimal forms that fit in 32 bits, and then
 * splits the first one again.
 */
#include "ackseal/asn1/oid_codec.h"

namespace quillon::ackseal {

namespace {

// Base 128, most significant group first, the top bit set on every byte but the last.
void AppendBase128(ByteBuffer& out, uint64_t value) {
  // Ten 7-bit groups cover any 64-bit value.
  uint8_t groups[10];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) out.Append(static_cast<uint8_t>(groups[--n] | 0x80));
  out.Append(groups[0]);
}

// One subidentifier of at most five bytes whose value fits in 32 bits.
bool ReadBase128(std::span<const uint8_t> content, size_t& pos, uint32_t& value) {
  // Running out of content, or a sixth byte, fails. Five bytes carry 35 bits, so the 32-bit check
  // below is still needed.
  if (pos >= content.size() || content[pos] == 0x80) return false;  // 0x80 first: not minimal
  uint64_t v = 0;
  for (int n = 0; n < 5 && pos < content.size(); ++n) {
    const uint8_t b = content[pos++];
    v = (v << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) {
      if (v > UINT32_MAX) return false;
      value = static_cast<uint32_t>(v);
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<ObjectIdentifier> ObjectIdentifier::FromString(std::string_view dotted) {
  std::vector<uint32_t> arcs;
  size_t i = 0;
  while (true) {
    // Every arc must start with a digit, so empty text, a leading, doubled or trailing dot is
    // rejected. Leading zeros are simply read as part of the number.
    if (i >= dotted.size() || dotted[i] < '0' || dotted[i] > '9') return std::nullopt;
    uint64_t v = 0;
    while (i < dotted.size() && dotted[i] >= '0' && dotted[i] <= '9') {
      v = v * 10 + static_cast<uint64_t>(dotted[i++] - '0');
      if (v > UINT32_MAX) return std::nullopt;
    }
    arcs.push_back(static_cast<uint32_t>(v));
    if (i == dotted.size()) break;
    if (dotted[i++] != '.') return std::nullopt;
  }
  return ObjectIdentifier(std::move(arcs));
}

std::string ObjectIdentifier::ToString() const {
  std::string text;
  for (size_t i = 0; i < arcs_.size(); ++i) {
    if (i > 0) text.push_back('.');
    text += std::to_string(arcs_[i]);
  }
  return text;
}

std::optional<ByteBuffer> EncodeOidContent(std::span<const uint32_t> arcs) {
  if (arcs.size() < 2 || arcs.size() > kMaxOidArcs) return std::nullopt;
  // Under first arcs 0 and 1, the second arc must stay below 40 so the shared subidentifier splits
  // back the same way. Under 2, any second arc passes if 80 plus that arc fits in 32 bits.
  if (arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40)) return std::nullopt;
  // The reader holds every subidentifier in 32 bits, the shared first one included.
  const uint64_t first = uint64_t{arcs[0]} * 40 + arcs[1];
  if (first > UINT32_MAX) return std::nullopt;
  ByteBuffer out;
  AppendBase128(out, first);
  for (size_t i = 2; i < arcs.size(); ++i) AppendBase128(out, arcs[i]);
  if (out.size() > kMaxOidContent) return std::nullopt;
  return out;
}

std::optional<ObjectIdentifier> DecodeOidContent(std::span<const uint8_t> content) {
  size_t pos = 0;
  uint32_t first = 0;
  if (!ReadBase128(content, pos, first)) return std::nullopt;
  std::vector<uint32_t> arcs;
  // Example: 2A is 42, which gives 1.2. 88 37 is 1079, which is at least 80 and gives 2.999.
  if (first < 80) {
    arcs = {first / 40, first % 40};
  } else {
    arcs = {2, first - 80};
  }
  while (pos < content.size()) {
    uint32_t arc = 0;
    // The count is checked before each push, so a 21st arc fails.
    if (arcs.size() == kMaxOidArcs || !ReadBase128(content, pos, arc)) return std::nullopt;
    arcs.push_back(arc);
  }
  return ObjectIdentifier(std::move(arcs));
}

}  // namespace quillon::ackseal

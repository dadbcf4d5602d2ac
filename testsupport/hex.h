#pragma once
// Hexadecimal test data: digits with optional blanks between bytes.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ackseal/asn1/byte_buffer.h"
#include "foundation/ascii_text.h"

namespace quillon::ackseal::testing {

// The text with its blanks removed.
inline std::string WithoutBlanks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

// Throws std::invalid_argument for anything but pairs of digits, so that a mistyped case fails
// instead of testing other bytes than it shows.
inline ByteBuffer Hex(std::string_view text) {
  const std::optional<std::vector<uint8_t>> bytes = BytesOfHex(WithoutBlanks(text));
  if (!bytes) throw std::invalid_argument("not hexadecimal test data: " + std::string(text));
  return ByteBuffer(*bytes);
}

inline std::string HexOf(std::span<const uint8_t> bytes) {
  return ToHex(bytes);
}

// Hex() of a text with its blanks removed, for comparing with HexOf().
inline std::string Plain(std::string_view text) {
  return UpperAscii(WithoutBlanks(text));
}

}  // namespace quillon::ackseal::testing

#pragma once
// Hexadecimal test data: digits with optional blanks between bytes.

#include <string>
#include <string_view>

#include "ackseal/asn1/byte_buffer.h"

namespace quillon::ackseal::testing {

inline ByteBuffer Hex(std::string_view text) {
  ByteBuffer out;
  int high = -1;
  for (char c : text) {
    if (c == ' ') continue;
    const int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    if (high < 0) {
      high = v;
    } else {
      out.Append(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

inline std::string HexOf(std::span<const uint8_t> bytes) {
  return ToHex(bytes);
}

// Hex() of a text with its blanks removed, for comparing with HexOf().
inline std::string Plain(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out.push_back(static_cast<char>(c >= 'a' && c <= 'f' ? c - 32 : c));
  }
  return out;
}

}  // namespace quillon::ackseal::testing

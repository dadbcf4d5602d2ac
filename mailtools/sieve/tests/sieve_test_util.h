#pragma once
// Helpers of the compiler's tests: scripts written with "\n" for the CR LF line ends the
// compiler reads, and byte code written as hex.

#include <string>
#include <string_view>
#include <vector>

#include "testsupport/hex_bytes.h"

namespace quillon::sieve::testing {

// The text with every LF turned into CR LF.
inline std::string Crlf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Bytes from hex digits; blanks between them are ignored.
inline std::string Bytes(std::string_view hex) {
  const std::vector<uint8_t> bytes = quillon::testing::HexBytes(hex);
  return std::string(bytes.begin(), bytes.end());
}

// Lower-case hex digits, a blank between bytes.
inline std::string Hex(std::string_view bytes) {
  return quillon::testing::SpacedHex(
      {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

}  // namespace quillon::sieve::testing

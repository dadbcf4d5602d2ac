#pragma once
// Helpers of the compiler's tests: scripts written with "\n" for the CR LF line ends the
// compiler reads, and byte code written as hex.

#include <string>
#include <string_view>

#include "foundation/ascii_text.h"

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
  std::string out;
  int high = -1;
  for (const char c : hex) {
    const int digit = HexDigitValue(c);
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      out += static_cast<char>(high << 4 | digit);
      high = -1;
    }
  }
  return out;
}

// Lower-case hex digits, a blank between bytes.
inline std::string Hex(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    if (!out.empty()) out += ' ';
    AppendHex(out, static_cast<uint8_t>(c), HexCase::kLower);
  }
  return out;
}

}  // namespace quillon::sieve::testing

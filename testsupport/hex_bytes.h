#pragma once
// Byte strings written as hexadecimal in tests: "05 00 00 00", "05000000" or over several lines.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/ascii_text.h"

namespace quillon::testing {

// The bytes of pairs of digits in either case, with blanks and line ends anywhere between the
// digits. Throws std::invalid_argument for any other character or an odd number of digits, so
// that a mistyped case fails instead of testing other bytes than it shows.
inline std::vector<uint8_t> HexBytes(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (kWhiteSpace.find(c) == std::string_view::npos) digits.push_back(c);
  }
  std::optional<std::vector<uint8_t>> bytes = BytesOfHex(digits);
  if (!bytes) throw std::invalid_argument("not hexadecimal test data: " + std::string(text));
  return std::move(*bytes);
}

// Lower-case digits with a blank between bytes: "05 00 61".
inline std::string SpacedHex(std::span<const uint8_t> bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    AppendHex(text, byte, HexCase::kLower);
  }
  return text;
}

}  // namespace quillon::testing

#pragma once
// Byte strings written as hex for the tag-length tests: "05 00 00 00" or "05000000".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/hex_bytes.h"

namespace quillon::test {

inline std::vector<uint8_t> Hex(std::string_view text) {
  return testing::HexBytes(text);
}

inline std::string ToHex(const uint8_t* data, size_t size) {
  return testing::SpacedHex({data, size});
}

inline std::string ToHex(const std::vector<uint8_t>& bytes) {
  return testing::SpacedHex(bytes);
}

}  // namespace quillon::test

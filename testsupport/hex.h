#pragma once
// Hexadecimal test data of the signing plug-in's tests: digits with optional blanks between bytes
// (see hex_bytes.h).

#include <string>
#include <string_view>

#include "ackseal/asn1/byte_buffer.h"
#include "foundation/ascii_text.h"
#include "testsupport/hex_bytes.h"

namespace quillon::ackseal::testing {

inline ByteBuffer Hex(std::string_view text) {
  return ByteBuffer(quillon::testing::HexBytes(text));
}

inline std::string HexOf(std::span<const uint8_t> bytes) {
  return ToHex(bytes);
}

// Hex() of a text in the form of HexOf(), for comparing the two.
inline std::string Plain(std::string_view text) {
  return HexOf(Hex(text));
}

}  // namespace quillon::ackseal::testing

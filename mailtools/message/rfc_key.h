#pragma once
// The key hash by which the message parser recognises header names, parameter names, month and
// zone names, media types and encodings: the CRC-32 register (reflected polynomial 0xEDB88320,
// started at all ones, not inverted) of the upper-cased text. An empty text gives 0xFFFFFFFF.

#include <array>
#include <cstdint>
#include <string_view>

namespace quillon {

namespace rfc_key_detail {
constexpr std::array<uint32_t, 256> BuildTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    table[i] = c;
  }
  return table;
}
inline constexpr std::array<uint32_t, 256> kTable = BuildTable();
}  // namespace rfc_key_detail

// The hash of a name known when compiling, for tables and switch labels.
constexpr uint32_t RfcKeyOf(std::string_view text) {
  uint32_t reg = 0xFFFFFFFFu;
  for (char ch : text) {
    uint8_t byte = static_cast<uint8_t>(ch);
    if (byte >= 'a' && byte <= 'z') byte = static_cast<uint8_t>(byte - 32);
    reg = rfc_key_detail::kTable[(reg ^ byte) & 0xFF] ^ (reg >> 8);
  }
  return reg;
}

// The hash of a text read from a message; equal to RfcKeyOf of the same text.
uint32_t RfcKey(std::string_view text);

// The names the parser tells apart by hash.
namespace rfc_keys {
inline constexpr uint32_t kText = RfcKeyOf("TEXT");
inline constexpr uint32_t kPlain = RfcKeyOf("PLAIN");
inline constexpr uint32_t kMultipart = RfcKeyOf("MULTIPART");
inline constexpr uint32_t kDigest = RfcKeyOf("DIGEST");
inline constexpr uint32_t kMessage = RfcKeyOf("MESSAGE");
inline constexpr uint32_t kRfc822 = RfcKeyOf("RFC822");
inline constexpr uint32_t kExternalBody = RfcKeyOf("EXTERNAL-BODY");
inline constexpr uint32_t kNone = RfcKeyOf("NONE");
inline constexpr uint32_t k7Bit = RfcKeyOf("7BIT");
inline constexpr uint32_t kInline = RfcKeyOf("INLINE");
inline constexpr uint32_t kUsAscii = RfcKeyOf("US-ASCII");
inline constexpr uint32_t kQuotedPrintable = RfcKeyOf("QUOTED-PRINTABLE");
inline constexpr uint32_t kBase64 = RfcKeyOf("BASE64");
inline constexpr uint32_t kUuencode = RfcKeyOf("UUENCODE");
inline constexpr uint32_t kXUuencode = RfcKeyOf("X-UUENCODE");
inline constexpr uint32_t kUue = RfcKeyOf("UUE");
inline constexpr uint32_t kXUue = RfcKeyOf("X-UUE");
inline constexpr uint32_t kUucode = RfcKeyOf("UUCODE");
inline constexpr uint32_t kXUucode = RfcKeyOf("X-UUCODE");
}  // namespace rfc_keys

// True for the six names of the uuencode family.
constexpr bool IsUuencodeKey(uint32_t key) {
  using namespace rfc_keys;
  return key == kUuencode || key == kXUuencode || key == kUue || key == kXUue || key == kUucode ||
         key == kXUucode;
}

}  // namespace quillon

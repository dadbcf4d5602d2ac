/*
 * Converts driver GUIDs between 16 bytes and option-file hexadecimal text. Parsing left-pads with
 * zeros and reads two characters per byte. Formatting writes upper-case hex.
 */
#include "drivers/driver_guid.h"

#include <string>

#include "foundation/ascii_text.h"

namespace quillon {

namespace {}  // namespace

std::optional<TGuid> ParseDriverGuid(std::string_view text) {
  text = Trim(text);
  if (text.size() > 32) return std::nullopt;
  // Example: "1A2" becomes 29 zeros then "1A2", giving bytes 0 to 13 as 0x00, byte 14 as 0x01 and
  // byte 15 as 0xA2.
  std::string padded(32 - text.size(), '0');
  padded.append(text);
  TGuid guid;
  for (size_t i = 0; i < 16; ++i) {
    int high = HexDigitValue(padded[2 * i]);
    int low = HexDigitValue(padded[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    guid.bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return guid;
}

std::string FormatDriverGuid(const TGuid& guid) {
  return HexOf(guid.bytes, HexCase::kUpper);
}

}  // namespace quillon

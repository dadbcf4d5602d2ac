#include "drivers/driver_guid.h"

#include <string>

#include "foundation/ascii_text.h"

namespace quillon {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<TGuid> ParseDriverGuid(std::string_view text) {
  text = Trim(text);
  if (text.size() > 32) return std::nullopt;
  std::string padded(32 - text.size(), '0');
  padded.append(text);
  TGuid guid;
  for (size_t i = 0; i < 16; ++i) {
    int high = HexValue(padded[2 * i]);
    int low = HexValue(padded[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    guid.bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return guid;
}

std::string FormatDriverGuid(const TGuid& guid) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(32);
  for (uint8_t byte : guid.bytes) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

}  // namespace quillon

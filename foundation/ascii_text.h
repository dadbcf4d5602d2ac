#pragma once
// Small helpers on 8-bit texts that look at ASCII only: blank trimming, case folding and
// comparison of names, hexadecimal digits. Bytes above 127 are never changed or matched here, so
// the helpers suit texts in any 8-bit code page.
//
// Header only: the plug-in's lowest libraries and the stand-ins use it without linking anything.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/secret.h"

namespace quillon {

// ---- Blanks ----

// The blanks of header fields, INI values and most configuration texts: space and tab.
inline constexpr std::string_view kBlanks = " \t";
// Blanks and line ends: space, tab, CR and LF.
inline constexpr std::string_view kWhiteSpace = " \t\r\n";

constexpr bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The text without the leading, the trailing, or both the leading and the trailing characters
// that are in set.
constexpr std::string_view TrimLeft(std::string_view text, std::string_view set = kBlanks) {
  const size_t first = text.find_first_not_of(set);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}
constexpr std::string_view TrimRight(std::string_view text, std::string_view set = kBlanks) {
  const size_t last = text.find_last_not_of(set);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}
constexpr std::string_view Trim(std::string_view text, std::string_view set = kBlanks) {
  return TrimRight(TrimLeft(text, set), set);
}

// A line of a file split at LF: blanks off the front, blanks and the CR of a CR LF line end off
// the back.
constexpr std::string_view TrimLine(std::string_view text) {
  return TrimRight(TrimLeft(text), " \t\r");
}

// Control characters and spaces (bytes 0 to 32) off the back, or off both ends.
constexpr std::string_view TrimControlsRight(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}
constexpr std::string_view TrimControls(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  return TrimControlsRight(text);
}

// ---- Letter case ----

constexpr char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
constexpr char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
inline std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}
inline std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = LowerAscii(c);
  return lower;
}

// Equal but for the case of ASCII letters: how names, keywords and serial numbers compare.
constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// ---- Hexadecimal ----

enum class HexCase { kUpper, kLower };

// The digit of a value 0 to 15.
constexpr char HexDigit(unsigned value, HexCase letters) {
  return (letters == HexCase::kUpper ? "0123456789ABCDEF" : "0123456789abcdef")[value & 15];
}

// The value of a digit in either case, or -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Two digits a byte, high digit first.
inline void AppendHex(std::string& out, uint8_t byte, HexCase letters) {
  out.push_back(HexDigit(byte >> 4, letters));
  out.push_back(HexDigit(byte, letters));
}
inline std::string HexOf(std::span<const uint8_t> bytes, HexCase letters) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t byte : bytes) AppendHex(text, byte, letters);
  return text;
}
inline std::string HexOf(std::string_view bytes, HexCase letters) {
  return HexOf(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), letters);
}

// The bytes of pairs of digits in either case; nothing for an odd length or any other character.
// What was decoded before a bad digit is wiped: the text may be a key.
inline std::optional<std::vector<uint8_t>> BytesOfHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes(text.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int high = HexDigitValue(text[2 * i]);
    const int low = HexDigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) {
      Wipe(bytes);
      return std::nullopt;
    }
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return bytes;
}

}  // namespace quillon

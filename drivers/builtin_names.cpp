#include "drivers/builtin_names.h"

#include <array>
#include <memory>
#include <mutex>

#include "platform/codepage.h"

namespace quillon {

namespace {

// The capital of a UTF-16 letter of the scripts the 8-bit code pages hold (Latin, Greek,
// Cyrillic); other units are returned unchanged.
char16_t UpperUnit(char16_t c) {
  if (c >= u'a' && c <= u'z') return c - 0x20;
  if (c < 0x80) return c;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c == 0xB5) return 0x39C;
  // Latin Extended-A: pairs of capital and small letter, the capital first, except in the two
  // runs where the small letter comes first.
  if (c >= 0x100 && c <= 0x17F && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
    const bool odd_first = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    const bool small = odd_first ? (c % 2 == 0) : (c % 2 == 1);
    return small ? c - 1 : c;
  }
  if (c == 0x192) return 0x191;
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 0x20;
  if (c == 0x3C2) return 0x3A3;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if (c == 0x491) return 0x490;
  return c;
}

using UpperTable = std::array<char, 256>;

// The byte-to-capital table of one code page, built once per code page in use.
std::shared_ptr<const UpperTable> TableFor(const std::string& code_page) {
  static std::mutex guard;
  static std::string cached_page;
  static std::shared_ptr<const UpperTable> cached;
  std::lock_guard lock(guard);
  if (cached && cached_page == code_page) return cached;
  auto table = std::make_shared<UpperTable>();
  for (int b = 0; b < 256; ++b) {
    char byte = static_cast<char>(b);
    (*table)[b] = byte;
    if (b < 0x80) {
      if (b >= 'a' && b <= 'z') (*table)[b] = static_cast<char>(b - 0x20);
      continue;
    }
    const std::u16string wide = platform::AnsiToWide(std::string_view(&byte, 1));
    if (wide.size() != 1) continue;
    const char16_t upper = UpperUnit(wide[0]);
    if (upper == wide[0]) continue;
    const std::string back = platform::WideToAnsi(std::u16string_view(&upper, 1), '\0');
    if (back.size() == 1 && back[0] != '\0') (*table)[b] = back[0];
  }
  cached_page = code_page;
  cached = std::move(table);
  return cached;
}

}  // namespace

std::string UpperName(std::string_view text) {
  std::string result(text);
  bool ascii = true;
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  }
  if (ascii) return result;
  const std::shared_ptr<const UpperTable> table = TableFor(platform::AnsiCodePage());
  for (char& c : result) c = (*table)[static_cast<unsigned char>(c)];
  return result;
}

bool SameNameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && UpperName(a) == UpperName(b);
}

}  // namespace quillon

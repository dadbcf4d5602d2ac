/*
 * Converts mail text to the ANSI code page and converts folder names to and from their encoded
 * form, using the TMimeCoder alphabets. UTF-8 is decoded by hand into UTF-16 units and then passed
 * to platform::WideToAnsi. UTF-7 and the folder-name form share DecodeUtf16Run, which pads a run
 * of base64 characters to whole groups and reads the bytes as big-endian units. The two decoders
 * differ in the shift character ('+' or '&') and in whether zero units and an odd last byte become
 * blanks.
 */
#include "foundation/text_encodings.h"

#include <cstdint>
#include <vector>

#include "foundation/mime_coder.h"
#include "platform/codepage.h"

namespace quillon {

namespace {

bool InAlphabet(const TMimeCoder& coder, char c) {
  return coder.Alphabet().find(c) != std::string_view::npos;
}

// Decodes a run of alphabet characters, completed with "=" to whole groups, as big-endian UTF-16.
// With blanks (UTF-7) a zero unit and an odd last byte give blanks; otherwise the units are kept
// and an odd last byte is dropped.
std::u16string DecodeUtf16Run(const TMimeCoder& coder, std::string_view run, bool blanks) {
  std::string padded(run);
  // Pads to a multiple of four: a 6-character run gets (4 - 2) % 4 = 2 "=", while an 8-character
  // run gets none.
  padded.append((4 - padded.size() % 4) % 4, '=');
  std::u16string units;
  std::optional<std::vector<uint8_t>> bytes = coder.Decode(padded);
  if (!bytes) return units;  // cannot happen: the run holds alphabet characters only
  const std::vector<uint8_t>& b = *bytes;
  // Pairs are taken only while two bytes remain, which leaves an odd last byte for the check
  // below.
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    auto unit = static_cast<char16_t>((b[i] << 8) | b[i + 1]);
    units += blanks && unit == 0 ? u' ' : unit;
  }
  if (blanks && b.size() % 2 != 0) units += u' ';
  return units;
}

std::string Utf8ToAnsi(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  // True only for a byte inside the text of the form 10xxxxxx. A lead byte without its
  // continuations falls through all the branches and stands for itself.
  const auto continuation = [&](size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t lead = byte(i++);
    char16_t unit = lead;
    if (lead == 0) {
      unit = u' ';
    } else if (lead >= 0xC0 && lead <= 0xDF && continuation(i)) {
      // For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
      unit = static_cast<char16_t>(((lead & 0x1F) << 6) | (byte(i) & 0x3F));
      i += 1;
    } else if (lead >= 0xE0 && lead <= 0xEF && continuation(i) && continuation(i + 1)) {
      unit = static_cast<char16_t>(((lead & 0x0F) << 12) | ((byte(i) & 0x3F) << 6) |
                                   (byte(i + 1) & 0x3F));
      i += 2;
    } else if (lead >= 0xF0 && lead <= 0xFD) {
      // Leads F0 to F7 pass over up to three continuation bytes, F8 to FB four, and FC and FD
      // five. Fewer are skipped if the text ends or a byte is not a continuation.
      const int skip = lead <= 0xF7 ? 3 : lead <= 0xFB ? 4 : 5;
      for (int k = 0; k < skip && continuation(i); ++k) ++i;
      unit = u' ';
    }
    // Also catches sequences that decode to zero, such as C0 80.
    units += unit == 0 ? u' ' : unit;
  }
  return platform::WideToAnsi(units);
}

std::string Utf7TextToAnsi(std::string_view text) {
  // Without a shift character there is nothing to decode, so the text is returned unchanged.
  if (text.find('+') == std::string_view::npos) return std::string(text);
  const TMimeCoder& base64 = Base64Coder();
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '+') {
      out += text[i++];
      continue;
    }
    size_t end = i + 1;
    while (end < text.size() && InAlphabet(base64, text[end])) ++end;
    if (end == i + 1)
      out += '+';
    else
      out += platform::WideToAnsi(DecodeUtf16Run(base64, text.substr(i + 1, end - i - 1), true));
    // A "-" directly after the run is its terminator and is dropped; any other character is copied
    // on the next pass. With an empty run, this makes "+-" give "+".
    i = end < text.size() && text[end] == '-' ? end + 1 : end;
  }
  return out;
}

}  // namespace

std::string Utf7ToAnsi(std::string_view text, bool utf8) {
  return utf8 ? Utf8ToAnsi(text) : Utf7TextToAnsi(text);
}

std::string WideToNarrow(std::u16string_view text, char fill) {
  // A fill with its top bit set lets Latin-1 units (below 256) through; otherwise only ASCII is
  // kept.
  const char16_t kept_below = (static_cast<uint8_t>(fill) & 0x80) ? 256 : 128;
  std::string out;
  out.reserve(text.size());
  for (char16_t unit : text) {
    if (unit < kept_below)
      out += static_cast<char>(unit);
    else if (unit == 0xA0)
      out += ' ';
    else
      out += fill;
  }
  return out;
}

std::string ImapUtf7Encode(std::u16string_view name) {
  const TMimeCoder& coder = FolderNameCoder();
  std::string out;
  out.reserve(name.size());
  size_t i = 0;
  while (i < name.size()) {
    // ASCII is copied as it is, and the only escape needed is for "&" itself.
    if (name[i] < 0x80) {
      if (name[i] == u'&')
        out += "&-";
      else
        out += static_cast<char>(name[i]);
      ++i;
      continue;
    }
    std::vector<uint8_t> bytes;
    for (; i < name.size() && name[i] >= 0x80; ++i) {
      // High byte first. Each unit adds two bytes, so a run of one unit is 2 bytes and encodes to
      // 3 characters once the "=" is removed.
      bytes.push_back(static_cast<uint8_t>(name[i] >> 8));
      bytes.push_back(static_cast<uint8_t>(name[i]));
    }
    std::string run = coder.Encode(bytes);
    run.erase(run.find_last_not_of('=') + 1);
    out += '&';
    out += run;
    out += '-';
  }
  return out;
}

std::u16string ImapUtf7Decode(std::string_view name) {
  const TMimeCoder& coder = FolderNameCoder();
  std::u16string out;
  out.reserve(name.size());
  size_t i = 0;
  while (i < name.size()) {
    if (name[i] != '&') {
      // Passing through uint8_t makes bytes above 127 widen to U+0080 to U+00FF instead of
      // sign-extending.
      out += static_cast<char16_t>(static_cast<uint8_t>(name[i++]));
      continue;
    }
    size_t end = i + 1;
    while (end < name.size() && InAlphabet(coder, name[end])) ++end;
    if (end == i + 1)
      out += u'&';
    else
      out += DecodeUtf16Run(coder, name.substr(i + 1, end - i - 1), false);
    i = end < name.size() && name[end] == '-' ? end + 1 : end;
  }
  return out;
}

}  // namespace quillon

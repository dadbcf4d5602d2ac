#include "mailtools/message/rfc_encoded_words.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/ascii_text.h"
#include "foundation/mime_coder.h"
#include "foundation/text_encodings.h"
#include "platform/codepage.h"

namespace quillon {

namespace {

// One encoded word found at the start of a text.
struct TEncodedWord {
  size_t length = 0;    // of the whole word, "=?" to "?=" included
  std::string decoded;  // in the code page
};

std::optional<std::string> DecodeB(std::string_view text) {
  // One character left over cannot end a group; two or three are a group without its padding.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string padded(text);
  padded.append((4 - padded.size() % 4) % 4, '=');
  std::vector<uint8_t> bytes;
  if (!Base64Coder().Decode(padded, bytes)) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

std::optional<std::string> DecodeQ(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      bytes += ' ';
    } else if (c == '=') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = HexDigitValue(text[i + 1]);
      const int low = HexDigitValue(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      bytes += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      bytes += c;
    }
  }
  return bytes;
}

std::string ToCodePage(std::string_view charset, const std::string& bytes) {
  if (EqualsNoCase(charset, "utf-8")) return Utf7ToAnsi(bytes, true);
  if (EqualsNoCase(charset, "utf-7")) return Utf7ToAnsi(bytes, false);
  if (EqualsNoCase(charset, "iso-8859-1") || EqualsNoCase(charset, "latin1")) {
    std::u16string wide(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) wide[i] = static_cast<uint8_t>(bytes[i]);
    return platform::WideToAnsi(wide);
  }
  return bytes;
}

// The encoded word at the start of text, or nothing when text does not start with a well-formed
// one.
std::optional<TEncodedWord> EncodedWordAt(std::string_view text) {
  if (!text.starts_with("=?")) return std::nullopt;
  const size_t charset_end = text.find('?', 2);
  if (charset_end == std::string_view::npos || charset_end + 2 >= text.size() ||
      text[charset_end + 2] != '?')
    return std::nullopt;
  std::string_view charset = text.substr(2, charset_end - 2);
  charset = charset.substr(0, charset.find('*'));
  if (charset.empty() || charset.find_first_of(kWhiteSpace) != std::string_view::npos)
    return std::nullopt;
  const char encoding = UpperAscii(text[charset_end + 1]);
  const size_t text_start = charset_end + 3;
  const size_t close = text.find("?=", text_start);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view encoded = text.substr(text_start, close - text_start);
  if (encoded.find_first_of(" \t\r\n?") != std::string_view::npos) return std::nullopt;
  std::optional<std::string> bytes;
  if (encoding == 'B')
    bytes = DecodeB(encoded);
  else if (encoding == 'Q')
    bytes = DecodeQ(encoded);
  if (!bytes) return std::nullopt;
  return TEncodedWord{close + 2, ToCodePage(charset, *bytes)};
}

}  // namespace

std::string RfcDecodeEncodedWords(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  size_t i = 0;
  // Where the white space after the last decoded word starts, while only white space followed.
  std::optional<size_t> held_space;
  while (i < value.size()) {
    if (value[i] == '=') {
      if (std::optional<TEncodedWord> word = EncodedWordAt(value.substr(i))) {
        // White space between two encoded words is dropped.
        if (held_space) out.resize(*held_space);
        out += word->decoded;
        i += word->length;
        held_space = out.size();
        continue;
      }
    }
    const char c = value[i++];
    out += c;
    if (held_space && kWhiteSpace.find(c) == std::string_view::npos) held_space.reset();
  }
  return out;
}

}  // namespace quillon

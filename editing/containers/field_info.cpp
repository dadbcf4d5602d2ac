/*
 * Converts one field of a TDataContainer to and from a line of text made of an optional name and a
 * value part led by colons. One colon leads a plain value, two an escaped text in quotes, and
 * three base64 data. ParseLine counts the colons and decodes the value. TDCFieldInfo chooses how
 * to write and read by its kind and key, and TDCBoolFieldInfo uses its own true and false texts.
 */
#include "field_info.h"

#include "editing/containers/data_container.h"
#include "editing/containers/value_conversion.h"
#include "foundation/ascii_text.h"
#include "foundation/mime_coder.h"

namespace quillon {
namespace {

// Bytes up to and including space, both quote marks, '=' and backslash become a backslash and two
// uppercase hex digits; for example '=' (0x3D) becomes "\3D".
bool NeedsEscape(unsigned char c) {
  return c <= 32 || c == '"' || c == '\'' || c == '=' || c == '\\';
}

// A text value goes into quotes when a reader would otherwise lose or misread part of it.
bool NeedsQuotes(std::string_view v) {
  // Callers pass a non-empty value; FieldToText handles the empty text before calling this.
  if (v.front() == ' ' || v.front() == ':' || v.back() == ' ') return true;
  for (char c : v)
    if (static_cast<unsigned char>(c) < 32) return true;
  return false;
}

// Each UTF-16 unit becomes two bytes, low byte first; for example 'A' (0x0041) gives 0x41, 0x00.
std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// The value part of a line: the leading colons counted and stripped, the value decoded.
struct ParsedLine {
  std::string text;
  bool decoded = false;  // base64 data that decoded
  std::vector<uint8_t> bytes;
};

// The line is only the value part, so its leading colons come first once whitespace is trimmed.
ParsedLine ParseLine(std::string_view line) {
  ParsedLine parsed;
  line = Trim(line, kWhiteSpace);
  int colons = 0;
  while (!line.empty() && line.front() == ':') {
    line.remove_prefix(1);
    ++colons;
  }
  line = Trim(line, kWhiteSpace);
  // Two colons mean escaped text: the quotes are removed only when both ends have one. Any other
  // count keeps the text as it is, and three colons also try base64, with decoded recording
  // whether that worked.
  if (colons == 2) {
    if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
      line = line.substr(1, line.size() - 2);
    parsed.text = UnescapeFieldText(line);
  } else {
    parsed.text = std::string(line);
    if (colons == 3) parsed.decoded = Base64Coder().Decode(line, parsed.bytes);
  }
  return parsed;
}

}  // namespace

std::string EscapeFieldText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (NeedsEscape(c)) {
      out.push_back('\\');
      AppendHex(out, c, HexCase::kUpper);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

std::string UnescapeFieldText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // An escape needs two more characters; for "\3D" at i = 0 and size 3, 2 < 3 holds. A backslash
    // without two hex digits is copied as it is.
    if (text[i] == '\\' && i + 2 < text.size()) {
      int hi = HexDigitValue(text[i + 1]);
      int lo = HexDigitValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

TDCFieldInfo::TDCFieldInfo(std::string name, TValueKind kind, int32_t key)
    : name_(std::move(name)), kind_(kind), key_(key) {}

std::string TDCFieldInfo::FieldToText(const TDataContainer& container, bool with_name) const {
  std::string value;
  switch (kind_) {
    case TValueKind::String: {
      std::string v = container.GetStr(key_);
      // An empty text is written as ":" alone, which ParseLine reads back as one colon and empty
      // text.
      if (v.empty())
        value = ":";
      else if (NeedsQuotes(v))
        // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on the chained form.
        value.append(":: \"").append(EscapeFieldText(v)).append("\"");
      else
        value = ": " + v;
      break;
    }
    case TValueKind::WideText:
      // Wide text is always written as base64 of its little-endian bytes, even when empty.
      value = "::: " + Base64Coder().Encode(Utf16LeBytes(container.GetWide(key_)));
      break;
    case TValueKind::Binary: {
      std::vector<uint8_t> bytes = container.GetBinary(key_);
      // Empty bytes give ":", which reads back as undecoded empty text and so stores zero bytes.
      value = bytes.empty() ? ":" : "::: " + Base64Coder().Encode(bytes);
      break;
    }
    // Numbers, flags and the other kinds go through GetStr's conversion and are read back by
    // SetStr.
    default:
      value = ": " + container.GetStr(key_);
      break;
  }
  return with_name ? name_ + value : value;
}

void TDCFieldInfo::TextToField(TDataContainer& container, std::string_view line) const {
  ParsedLine parsed = ParseLine(line);
  switch (kind_) {
    case TValueKind::WideText:
      if (parsed.decoded) {
        // An odd final byte is dropped, since the length is the byte count divided by two.
        std::u16string wide(parsed.bytes.size() / 2, u'\0');
        for (size_t i = 0; i < wide.size(); ++i)
          wide[i] = static_cast<char16_t>(parsed.bytes[2 * i] | parsed.bytes[2 * i + 1] << 8);
        container.SetWide(key_, wide);
      } else {
        // Text that is not valid base64 is stored through SetStr, which converts it into the key's
        // kind when the key exists.
        container.SetStr(key_, parsed.text);
      }
      break;
    case TValueKind::Binary:
      if (parsed.decoded)
        container.SetBinary(key_, parsed.bytes);
      else
        container.SetBinary(key_, parsed.text.data(), static_cast<int32_t>(parsed.text.size()));
      break;
    default:
      container.SetStr(key_, parsed.text);
      break;
  }
}

TDCBoolFieldInfo::TDCBoolFieldInfo(std::string name, int32_t key, std::string false_text,
                                   std::string true_text)
    : TDCFieldInfo(std::move(name), TValueKind::Boolean, key),
      false_text_(std::move(false_text)),
      true_text_(std::move(true_text)) {}

std::string TDCBoolFieldInfo::FieldToText(const TDataContainer& container, bool with_name) const {
  // The flag is written with the field's own texts; with true_text "on", a true value gives ":
  // on".
  std::string value = ": " + (container.GetBool(Key()) ? true_text_ : false_text_);
  return with_name ? Name() + value : value;
}

void TDCBoolFieldInfo::TextToField(TDataContainer& container, std::string_view line) const {
  ParsedLine parsed = ParseLine(line);
  // The field's own texts come first, so texts other than the usual yes-words read back.
  if (!true_text_.empty() && CompareTextNoCase(parsed.text, true_text_) == 0)
    container.SetBool(Key(), true);
  else if (!false_text_.empty() && CompareTextNoCase(parsed.text, false_text_) == 0)
    container.SetBool(Key(), false);
  else
    container.SetStr(Key(), parsed.text);
}

}  // namespace quillon

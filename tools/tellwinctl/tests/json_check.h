/*
 * JsonReader parses text by recursive descent with a single cursor, pos_. ReadValue looks at the
 * next non-blank character and passes control to the object, array, string, literal or number
 * reader. Each reader moves pos_ past what it accepts and returns false at the first mismatch.
 * ReadDocument succeeds only when one value is read and nothing but blanks follows it. ParseJson
 * is the entry point the tests call, and the JsonValue tree it returns is searched with Find. The
 * reader holds only a view, so the text must outlive it.
 */
#pragma once
// A strict JSON reader for checking the console's output: the text must be one JSON value and
// nothing else; strings come back in UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon::tellwinctl::testing {

// Only the field matching kind is filled (boolean, number, text, items or members); the others
// keep their defaults.
struct JsonValue {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  Kind kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;
  // Members stay in document order, and duplicate keys are kept.
  std::vector<std::pair<std::string, JsonValue>> members;

  // The member of an object, or nil.
  const JsonValue* Find(std::string_view name) const {
    // This is a linear search that returns the first match, so with a duplicate key the earlier
    // member wins. On any non-object, members is empty and the result is nullptr.
    for (const auto& [key, value] : members) {
      if (key == name) return &value;
    }
    return nullptr;
  }
};

class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  std::optional<JsonValue> ReadDocument() {
    JsonValue value;
    if (!ReadValue(value)) return std::nullopt;
    SkipBlanks();
    if (pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\t'))
      ++pos_;
  }
  // Take skips blanks before it matches, but Word does not, so a literal must start exactly at
  // pos_.
  bool Take(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool Word(std::string_view word) {
    // substr clamps at the end of the text, so a truncated literal such as "tru" compares unequal
    // instead of reading past the end.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool ReadValue(JsonValue& value) {
    SkipBlanks();
    if (pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{') return ReadObject(value);
    if (c == '[') return ReadArray(value);
    if (c == '"') {
      value.kind = JsonValue::kString;
      return ReadString(value.text);
    }
    if (c == 't' || c == 'f') {
      value.kind = JsonValue::kBool;
      value.boolean = c == 't';
      return Word(c == 't' ? "true" : "false");
    }
    // kind stays kNull from the freshly made value.
    if (c == 'n') return Word("null");
    return ReadNumber(value);
  }

  bool ReadObject(JsonValue& value) {
    value.kind = JsonValue::kObject;
    // Precondition: pos_ is on the '{'. After each member a comma demands another member, so a
    // trailing comma fails.
    ++pos_;
    if (Take('}')) return true;
    do {
      SkipBlanks();
      std::string key;
      if (pos_ >= text_.size() || text_[pos_] != '"' || !ReadString(key) || !Take(':'))
        return false;
      JsonValue member;
      if (!ReadValue(member)) return false;
      value.members.emplace_back(std::move(key), std::move(member));
    } while (Take(','));
    return Take('}');
  }

  bool ReadArray(JsonValue& value) {
    value.kind = JsonValue::kArray;
    ++pos_;
    if (Take(']')) return true;
    do {
      JsonValue item;
      if (!ReadValue(item)) return false;
      value.items.push_back(std::move(item));
    } while (Take(','));
    return Take(']');
  }

  bool ReadNumber(JsonValue& value) {
    const size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    const size_t digits = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    // At least one integer digit is required, and a leading zero is allowed only as the whole
    // integer part: "0" and "-0" pass, while "012" and "-" fail.
    if (pos_ == digits || (text_[digits] == '0' && pos_ - digits > 1)) return false;
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      const size_t fraction = pos_;
      while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      // A dot needs at least one digit after it, so "1." fails.
      if (pos_ == fraction) return false;
    }
    value.kind = JsonValue::kNumber;
    value.number = std::stod(std::string(text_.substr(start, pos_ - start)));
    return true;
  }

  // Encodes a code point in one to four bytes; for example, 0xE9 becomes 0xC3 0xA9.
  static void AppendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool ReadHex4(uint32_t& code) {
    if (pos_ + 4 > text_.size()) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[pos_++];
      code <<= 4;
      if (c >= '0' && c <= '9') {
        code |= static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        code |= static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        code |= static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  bool ReadString(std::string& out) {
    ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      // Raw control characters below 0x20 must be escaped, so meeting one fails the string.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char escape = text_[pos_++];
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out += escape;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t code = 0;
          if (!ReadHex4(code)) return false;
          if (code >= 0xD800 && code < 0xDC00) {
            uint32_t low = 0;
            if (!Word("\\u") || !ReadHex4(low) || low < 0xDC00 || low >= 0xE000) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, code);
          break;
        }
        default:
          return false;
      }
    }
    // Reaching the end of the text without a closing quote fails.
    return false;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

inline std::optional<JsonValue> ParseJson(std::string_view text) {
  return JsonReader(text).ReadDocument();
}

}  // namespace quillon::tellwinctl::testing

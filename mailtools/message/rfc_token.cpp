/*
 * Splits a header field value into tokens and appends them to a TRFCTokenList. Each call builds
 * its own table of special characters from a fixed set plus the caller's extras. A local tokeniser
 * walks the text once with a single cursor and chooses by the first character whether to read an
 * atom, a special, or a quoted string, comment or domain literal. Each token gets its key and
 * number as it is added, and a backspace erases the character before it. RfcNumber parses signed
 * decimal text, and RfcCollectParameter joins token texts up to a ';'.
 */
#include "mailtools/message/rfc_token.h"

#include <array>

#include "mailtools/message/rfc_key.h"

namespace quillon {

namespace {

constexpr std::array<bool, 256> BuildSpecials() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 32; ++c) table[c] = true;
  for (char c : std::string_view(" \"(),.:;<>@[]\\")) table[static_cast<uint8_t>(c)] = true;
  return table;
}
constexpr std::array<bool, 256> kSpecials = BuildSpecials();

constexpr char kBackspace = 8;

bool IsWhite(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

class Tokeniser {
 public:
  Tokeniser(std::string_view text, std::string_view extra) : text_(text) {
    // The table is built once at compile time and copied here, so extra specials never change the
    // shared kSpecials.
    specials_ = kSpecials;
    for (char c : extra) specials_[static_cast<uint8_t>(c)] = true;
  }

  // Comments are appended but not counted against max_tokens. The limit is checked only when a
  // non-blank character would start a new token, so the white space after the last allowed token
  // is still recorded.
  void Run(TRFCTokenList& tokens, int max_tokens) {
    TRFCToken* last = nullptr;
    int added = 0;
    while (i_ < text_.size()) {
      const char ch = text_[i_];
      // A character followed by a backspace is erased together with the backspace; e.g. "ab"
      // followed by a backspace yields the atom "a".
      if (i_ + 1 < text_.size() && text_[i_ + 1] == kBackspace) {
        i_ += 2;
        continue;
      }
      // A backspace with no character before it in the remaining text, such as the first
      // character, is dropped on its own.
      if (ch == kBackspace) {
        ++i_;
        continue;
      }
      if (IsWhite(ch)) {
        const size_t start = i_;
        while (i_ < text_.size() && IsWhite(text_[i_])) ++i_;
        // Only the white-space run directly after a token is stored; a run before the first token
        // is skipped without being recorded.
        if (last) last->trailing = static_cast<int32_t>(i_ - start);
        continue;
      }
      if (max_tokens > 0 && added >= max_tokens) return;
      const size_t start = i_;
      TRFCToken token;
      if (ch == '"') {
        token.kind = TRFCTokenKind::kQuoted;
        token.text = Delimited('"');
      } else if (ch == '(') {
        token.kind = TRFCTokenKind::kComment;
        token.text = Comment();
      } else if (ch == '[') {
        token.kind = TRFCTokenKind::kLiteral;
        token.text = Delimited(']');
      } else if (ch == '\\') {
        i_ += 2;
        continue;
      } else if (specials_[static_cast<uint8_t>(ch)]) {
        token.kind = TRFCTokenKind::kSpecial;
        token.text.assign(1, ch);
        ++i_;
      } else {
        token.kind = TRFCTokenKind::kAtom;
        // An atom stops before any special, including an opening quote, parenthesis, bracket or
        // backslash, and before an erased character.
        while (i_ < text_.size() && !specials_[static_cast<uint8_t>(text_[i_])] &&
               !(i_ + 1 < text_.size() && text_[i_ + 1] == kBackspace) && text_[i_] != kBackspace)
          ++i_;
        token.text.assign(text_.substr(start, i_ - start));
      }
      token.position = static_cast<int32_t>(start);
      // first comes from the text without its delimiters, so a quoted string holding x has first
      // 'x'.
      token.first = token.text.empty() ? 0 : token.text[0];
      token.key = RfcKey(token.text);
      token.number = RfcNumber(token.text);
      if (token.kind != TRFCTokenKind::kComment) ++added;
      // last points into the list only until the next Add; it is used just to set trailing before
      // that happens.
      last = &tokens.Add(std::move(token));
    }
  }

 private:
  // Reads one character of a quoted string, comment or literal at i_ into out, resolving a
  // backslash escape and skipping a character followed by a backspace. False when the character
  // was the closing delimiter (not consumed).
  void TakeInner(std::string& out) {
    const char ch = text_[i_];
    if (ch == '\\') {
      if (i_ + 1 < text_.size()) out += text_[i_ + 1];
      i_ += 2;
    } else if (i_ + 1 < text_.size() && text_[i_ + 1] == kBackspace) {
      i_ += 2;
    } else {
      out += ch;
      ++i_;
    }
  }

  // Starts after the opening delimiter, and an unclosed one reads to the end of the text. An
  // escaped closing quote goes through TakeInner, so it stays in the text and does not end it.
  std::string Delimited(char close) {
    std::string out;
    ++i_;
    while (i_ < text_.size()) {
      if (text_[i_] == close) {
        ++i_;
        break;
      }
      TakeInner(out);
    }
    return out;
  }

  std::string Comment() {
    std::string out;
    int depth = 1;
    ++i_;
    while (i_ < text_.size()) {
      const char ch = text_[i_];
      // Nested parentheses stay in the text, and only the ')' that brings depth to 0 ends the
      // comment; e.g. "(a (b) c)" gives "a (b) c". An escaped ')' never reaches this check.
      if (ch == ')' && --depth == 0) {
        ++i_;
        break;
      }
      if (ch == '(') ++depth;
      TakeInner(out);
    }
    return out;
  }

  std::string_view text_;
  std::array<bool, 256> specials_;
  size_t i_ = 0;
};

}  // namespace

int32_t RfcNumber(std::string_view text) {
  int64_t value = 0;
  int64_t scale = 1;
  int digits = 0;
  bool sign_seen = false;
  bool negative = false;
  // Digits are weighted from the right, so scale is the place value. For "-42", '2' adds 2, '4'
  // adds 40 and '-' sets the sign, giving -42.
  for (size_t n = text.size(); n-- > 0;) {
    const char ch = text[n];
    if (ch == ' ') continue;
    if (ch >= '0' && ch <= '9') {
      // A digit to the left of the sign, or an eleventh digit, rejects the text, so "4-2" gives
      // -1.
      if (sign_seen || ++digits > 10) return -1;
      value += (ch - '0') * scale;
      scale *= 10;
    } else if ((ch == '+' || ch == '-') && !sign_seen && digits > 0) {
      sign_seen = true;
      negative = ch == '-';
    } else {
      return -1;
    }
  }
  if (digits == 0) return -1;
  if (negative) value = -value;
  // Ten digits can exceed 32 bits, as 9999999999 does. The 64-bit sum holds such a value so that
  // this check can reject it.
  if (value > INT32_MAX || value < INT32_MIN) return -1;
  return static_cast<int32_t>(value);
}

const TRFCToken& TRFCTokenList::Blank() {
  // A function-local static, built on first use and shared by every list.
  static const TRFCToken blank{TRFCTokenKind::kNone, " ", RfcKeyOf(" "), ' ', -1, 0, 0};
  return blank;
}

const TRFCToken& TRFCTokenList::operator[](int index) const {
  // Reading past either end gives the blank instead of failing, so parsers can look ahead without
  // checking bounds.
  if (index < 0 || index >= Count()) return Blank();
  return tokens_[static_cast<size_t>(index)];
}

TRFCToken& TRFCTokenList::Add(TRFCToken token) {
  tokens_.push_back(std::move(token));
  return tokens_.back();
}

void RfcTokenise(std::string_view text, TRFCTokenList& tokens, std::string_view extra_specials,
                 int max_tokens) {
  Tokeniser(text, extra_specials).Run(tokens, max_tokens);
}

// The ';' is consumed but not included; without a ';', index ends equal to Count().
std::string RfcCollectParameter(const TRFCTokenList& tokens, int& index) {
  std::string out;
  while (index < tokens.Count()) {
    const TRFCToken& token = tokens[index++];
    if (token.IsSpecial(';')) break;
    if (token.kind != TRFCTokenKind::kComment) out += token.text;
  }
  return out;
}

}  // namespace quillon

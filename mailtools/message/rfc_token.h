#pragma once
// The lexical tokens of a header field value: atoms, single-character specials, quoted strings,
// comments and domain literals, with the collect-parameter step that reads "name=value" runs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

enum class TRFCTokenKind : uint8_t {
  kNone = 0,  // only the shared blank token
  kAtom = 1,
  kSpecial = 2,
  kQuoted = 3,
  kComment = 4,
  kLiteral = 5,
};

struct TRFCToken {
  TRFCTokenKind kind = TRFCTokenKind::kNone;
  // Quoted strings, comments and literals without their delimiters, escapes resolved.
  std::string text;
  uint32_t key = 0xFFFFFFFFu;  // RfcKey(text)
  char first = 0;              // first character of text, 0 when empty
  int32_t number = -1;         // RfcNumber(text)
  int32_t position = 0;        // offset of the token's first character in the tokenised text
  int32_t trailing = 0;        // white-space characters that followed the token

  bool IsSpecial(char ch) const { return kind == TRFCTokenKind::kSpecial && first == ch; }
};

// The numeric value of a token text, read from right to left: blanks are ignored, at most 10
// digits, a "+" or "-" only to the left of all digits. -1 when the text is no number or its value
// does not fit a signed 32-bit integer.
int32_t RfcNumber(std::string_view text);

class TRFCTokenList {
 public:
  // The token at index; the shared blank token (kind none, text " ") outside the list.
  const TRFCToken& operator[](int index) const;
  int Count() const { return static_cast<int>(tokens_.size()); }
  void Clear() { tokens_.clear(); }
  TRFCToken& Add(TRFCToken token);

  static const TRFCToken& Blank();

 private:
  std::vector<TRFCToken> tokens_;
};

// Appends the tokens of text. extra_specials are further characters that each make a special
// token. With max_tokens above 0, stops once that many tokens other than comments were added.
void RfcTokenise(std::string_view text, TRFCTokenList& tokens, std::string_view extra_specials = {},
                 int max_tokens = 0);

// Concatenates the texts of the tokens from index up to the next special ";" (comments skipped)
// and sets index to the token after the ";" (or to the end).
std::string RfcCollectParameter(const TRFCTokenList& tokens, int& index);

}  // namespace quillon

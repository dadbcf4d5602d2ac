// The key hash, the tokeniser and the number value of tokens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/crc32.h"
#include "mailtools/message/rfc_key.h"
#include "mailtools/message/rfc_token.h"

namespace quillon {
namespace {

// RfcKey is the CRC-32 register over the upper-cased text, so keys ignore case, and RfcKeyOf must
// give the same value.
TEST(RfcKey, IsTheRegisterOfTheUpperCasedText) {
  for (const char* text : {"", "Content-Type", "multipart", "X-Priority", "utf-8"}) {
    std::string upper = text;
    for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(RfcKey(text), Crc32Register(upper)) << text;
    EXPECT_EQ(RfcKeyOf(text), RfcKey(text)) << text;
  }
  EXPECT_EQ(RfcKey(""), 0xFFFFFFFFu);
  // The complement of the usual CRC-32 of "TEXT".
  EXPECT_EQ(RfcKey("text"), ~0x0D1E4A73u);
  // Case folding must also hold for a 300-byte text.
  EXPECT_EQ(RfcKey(std::string(300, 'a')), RfcKeyOf(std::string(300, 'A')));
}

// Writes each token as kind[text]trailing, where trailing is the count of blank bytes after the
// token.
std::string Describe(const TRFCTokenList& tokens) {
  std::string out;
  for (int i = 0; i < tokens.Count(); ++i) {
    const TRFCToken& t = tokens[i];
    out += std::to_string(static_cast<int>(t.kind)) + "[" + t.text + "]" +
           std::to_string(t.trailing) + " ";
  }
  return out;
}

// In these cases, atoms are kind 1 and single specials are kind 2. Quoted strings are kind 3, with
// their quotes and escapes removed. Comments are kind 4, with the nested parentheses kept and the
// outer ones removed. Bracketed literals are kind 5, closed or not. A character passed in extra,
// here '/', becomes a special of its own. The CR LF plus the blank after "b" count as three
// trailing blanks.
TEST(RfcTokenise, KindsTextsAndTrailingBlanks) {
  struct Case {
    const char* text;
    const char* extra;
    const char* tokens;  // kind[text]trailing ...
  };
  const Case cases[] = {
      {"a.b@c", "", "1[a]0 2[.]0 1[b]0 2[@]0 1[c]0 "},
      {"Joe  \"Q. \\\"P\\\"\" <x>", "", "1[Joe]2 3[Q. \"P\"]1 2[<]0 1[x]0 2[>]0 "},
      {"(outer (inner) text) atom", "", "4[outer (inner) text]1 1[atom]0 "},
      {"[1.2.3.4] [open", "", "5[1.2.3.4]1 5[open]0 "},
      {"\"unterminated", "", "3[unterminated]0 "},
      {"ab\\;c", "", "1[ab]0 1[c]0 "},
      {"x\x08y", "", "1[y]0 "},
      {"text/plain", "/", "1[text]0 2[/]0 1[plain]0 "},
      {"a\tb\r\n c", "", "1[a]1 1[b]3 1[c]0 "},
      {"a\x01"
       "b",
       "", "1[a]0 2[\x01]0 1[b]0 "},
  };
  for (const Case& c : cases) {
    TRFCTokenList tokens;
    RfcTokenise(c.text, tokens, c.extra);
    EXPECT_EQ(Describe(tokens), c.tokens) << c.text;
  }
}

// Positions are byte offsets into the text, counted past the two leading blanks. Indexes beyond
// either end, such as 7 or -1, give the shared Blank token of kind kNone with text " ".
TEST(RfcTokenise, PositionsKeysAndTheBlankToken) {
  TRFCTokenList tokens;
  RfcTokenise("  To: x", tokens);
  ASSERT_EQ(tokens.Count(), 3);
  EXPECT_EQ(tokens[0].position, 2);
  EXPECT_EQ(tokens[1].position, 4);
  EXPECT_EQ(tokens[0].key, RfcKeyOf("TO"));
  EXPECT_EQ(tokens[0].first, 'T');
  const TRFCToken& outside = tokens[7];
  EXPECT_EQ(outside.kind, TRFCTokenKind::kNone);
  EXPECT_EQ(outside.text, " ");
  EXPECT_EQ(&tokens[-1], &TRFCTokenList::Blank());
}

// Blanks between digits are skipped, so "1 2" reads as 12. A sign is taken only at the front. Any
// other character, an empty text or a value outside int32 gives -1.
TEST(RfcNumber, ReadsSignedDecimalsThatFit32Bits) {
  struct Case {
    const char* text;
    int32_t number;
  };
  const Case cases[] = {
      {"0", 0},
      {"0200", 200},
      {"+0200", 200},
      {"-0330", -330},
      {"1 2", 12},
      {"", -1},
      {"+", -1},
      {"5-", -1},
      {"1-5", -1},
      {"12a", -1},
      {"--5", -1},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      // Values beyond 32 bits are refused, not wrapped.
      {"2147483648", -1},
      {"4294967297", -1},
      {"-2147483649", -1},
      {"12345678901", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(RfcNumber(c.text), c.number) << c.text;
}

// Each call joins the tokens up to the next ';' and moves index past it, dropping comments,
// blanks, quotes and brackets. Once the list is used up, the call returns "".
TEST(RfcCollectParameter, JoinsTokensUpToTheSemicolon) {
  TRFCTokenList tokens;
  RfcTokenise("text/plain (comment); name = \"a b.txt\" ; x=[lit];", tokens);
  int index = 0;
  EXPECT_EQ(RfcCollectParameter(tokens, index), "text/plain");
  EXPECT_EQ(RfcCollectParameter(tokens, index), "name=a b.txt");
  EXPECT_EQ(RfcCollectParameter(tokens, index), "x=lit");
  EXPECT_EQ(index, tokens.Count());
  EXPECT_EQ(RfcCollectParameter(tokens, index), "");
}

}  // namespace
}  // namespace quillon

/*
 * Tests the ASCII text helpers. The trim forms are checked against a table of inputs, case folding
 * must touch only the letters A–Z and a–z, and hex conversion is checked in both directions along
 * with its rejections.
 */
#include "foundation/ascii_text.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

enum class TrimKind { kBlanks, kWhiteSpace, kLeft, kRight, kLine, kControls, kControlsRight };

struct TrimCase {
  TrimKind kind;
  std::string_view text;
  std::string_view trimmed;
};

// Maps each table kind to its trim call, so one loop can check every row. The final return only
// covers values outside the enum.
std::string_view Apply(TrimKind kind, std::string_view text) {
  switch (kind) {
    case TrimKind::kBlanks:
      return Trim(text);
    case TrimKind::kWhiteSpace:
      return Trim(text, kWhiteSpace);
    case TrimKind::kLeft:
      return TrimLeft(text);
    case TrimKind::kRight:
      return TrimRight(text);
    case TrimKind::kLine:
      return TrimLine(text);
    case TrimKind::kControls:
      return TrimControls(text);
    case TrimKind::kControlsRight:
      return TrimControlsRight(text);
  }
  return {};
}

// Which characters count as blank differs on purpose between the forms; each row pins one.
const TrimCase kTrimCases[] = {
    {TrimKind::kBlanks, " \t a b \t ", "a b"},
    {TrimKind::kBlanks, "\r a \n", "\r a \n"},  // line ends are no blanks
    {TrimKind::kBlanks, " \t ", ""},
    {TrimKind::kBlanks, "", ""},
    {TrimKind::kBlanks, "\xA0x\xA0", "\xA0x\xA0"},  // nor is a code-page no-break space
    {TrimKind::kWhiteSpace, "\r\n\t x y \r\n", "x y"},
    {TrimKind::kLeft, " \ta ", "a "},
    {TrimKind::kRight, " a\t ", " a"},
    {TrimKind::kLine, " key = v \r", "key = v"},
    {TrimKind::kLine, "v \r \t\r", "v"},
    {TrimKind::kLine, "\r v", "\r v"},  // a CR is taken off the back only
    {TrimKind::kControls, "\x01 \x1F a\x7F \x00", "a\x7F"},
    {TrimKind::kControls, std::string_view("\0 a\0", 4), "a"},
    {TrimKind::kControlsRight, " a \r\n\x1A", " a"},
    {TrimKind::kControlsRight, "\x80", "\x80"},  // bytes above 127 stay
};

TEST(AsciiText, TrimTakesOffExactlyItsCharacters) {
  for (const TrimCase& c : kTrimCases) {
    // The kind is printed as its position in TrimKind, because the enum has no text form.
    EXPECT_EQ(Apply(c.kind, c.text), c.trimmed)
        << "kind " << static_cast<int>(c.kind) << " on '" << c.text << "'";
  }
}

TEST(AsciiText, CaseFoldsAsciiLettersOnly) {
  // Bytes above 127 and the neighbours of the letter ranges, such as '[', '{', '@' and '`', must
  // pass through unchanged.
  EXPECT_EQ(UpperAscii("azAZ09[{@`\xE0\xC0"), "AZAZ09[{@`\xE0\xC0");
  EXPECT_EQ(LowerAscii("azAZ09[{@`\xE0\xC0"), "azaz09[{@`\xE0\xC0");
  EXPECT_TRUE(EqualsNoCase("Ackseal_TokenPIN", "ACKSEAL_tokenpin"));
  EXPECT_TRUE(EqualsNoCase("", ""));
  // These pairs must not compare equal: non-letters, high bytes and strings of different length.
  EXPECT_FALSE(EqualsNoCase("[", "{"));  // not letters, though they differ by the case bit
  EXPECT_FALSE(EqualsNoCase("\xE0", "\xC0"));
  EXPECT_FALSE(EqualsNoCase("abc", "abcd"));
}

TEST(AsciiText, HexDigitsBothWays) {
  const uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
  EXPECT_EQ(HexOf(bytes, HexCase::kUpper), "000FA5FF");
  EXPECT_EQ(HexOf(bytes, HexCase::kLower), "000fa5ff");
  // Characters are taken as bytes, so \xFE gives fe.
  EXPECT_EQ(HexOf(std::string_view("\x01\xFE", 2), HexCase::kLower), "01fe");
  std::string escaped = "%";
  AppendHex(escaped, 0x3A, HexCase::kUpper);
  EXPECT_EQ(escaped, "%3A");

  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('f'), 15);
  EXPECT_EQ(HexDigitValue('F'), 15);
  EXPECT_EQ(HexDigitValue('g'), -1);
  // The characters '/', ':' and '@' sit right next to the digit and letter ranges, so they catch
  // bounds that are off by one.
  EXPECT_EQ(HexDigitValue('/'), -1);
  EXPECT_EQ(HexDigitValue(':'), -1);
  EXPECT_EQ(HexDigitValue('@'), -1);

  EXPECT_EQ(BytesOfHex("000fA5Ff"), (std::vector<uint8_t>{0x00, 0x0F, 0xA5, 0xFF}));
  EXPECT_EQ(BytesOfHex(""), std::vector<uint8_t>{});
  // An odd digit count, a space, a non-hex digit and a 0x prefix all give nullopt, never a partial
  // result.
  EXPECT_EQ(BytesOfHex("abc"), std::nullopt);
  EXPECT_EQ(BytesOfHex("ab g0"), std::nullopt);
  EXPECT_EQ(BytesOfHex("0x"), std::nullopt);
}

}  // namespace
}  // namespace quillon

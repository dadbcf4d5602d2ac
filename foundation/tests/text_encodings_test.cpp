/*
 * Checks the text conversions: UTF-8 and UTF-7 to the ANSI code page, UTF-16 to single bytes with
 * a fill character, and the IMAP modified UTF-7 used for folder names. The fixture pins the ANSI
 * code page to windows-1252 for each test and restores the previous page afterwards, since that
 * page decides the output bytes. Each table names what it checks, including how malformed input is
 * passed through or turned into a blank instead of failing.
 */
#include "foundation/text_encodings.h"

#include <gtest/gtest.h>

#include "platform/codepage.h"

namespace quillon {
namespace {

// Results below are windows-1252 bytes.
class TextEncodings : public ::testing::Test {
 protected:
  void SetUp() override {
    // The previous page is saved so that TearDown can put it back even when a check fails.
    saved_ = platform::AnsiCodePage();
    platform::SetAnsiCodePage("WINDOWS-1252");
  }
  void TearDown() override { platform::SetAnsiCodePage(saved_); }

 private:
  std::string saved_;
};

struct AnsiCase {
  const char* what;
  std::string_view text;
  std::string_view ansi;
};

TEST_F(TextEncodings, Utf8ToAnsi) {
  const AnsiCase cases[] = {
      {"ASCII", "plain", "plain"},
      {"two-byte sequence", "caf\xC3\xA9", "caf\xE9"},
      {"three-byte sequence", "\xE2\x82\xAC 5", "\x80 5"},
      {"character outside the page", "\xE5\x8F\xB0", "?"},
      {"four-byte sequence gives a blank", "\xF0\x9F\x98\x80x", " x"},
      {"six-byte lead passes over five continuation bytes", "\xFC\x80\x80\x80\x80\x80y", " y"},
      {"zero byte gives a blank", std::string_view("a\0b", 3), "a b"},
      {"overlong zero gives a blank",
       "a\xC0\x80"
       "b",
       "a b"},
      {"stray continuation byte stands for itself", "\xA9", "\xA9"},
      {"lead at the end stands for itself", "caf\xC3", "caf\xC3"},
      {"lead before a non-continuation stands for itself", "\xE9t\xE9", "\xE9t\xE9"},
      {"cut four-byte sequence takes only what is there",
       "\xF0\x9F"
       "ab",
       " ab"},
  };
  // Passing true makes the input read as UTF-8. Sequences of four or more bytes become one blank,
  // and a stray or unfinished byte is copied through unchanged.
  for (const AnsiCase& c : cases) EXPECT_EQ(Utf7ToAnsi(c.text, true), c.ansi) << c.what;
}

TEST_F(TextEncodings, Utf7ToAnsi) {
  const AnsiCase cases[] = {
      {"no plus: taken as it is", "caf\xE9 -", "caf\xE9 -"},
      {"run ended by -", "caf+AOk-!", "caf\xE9!"},
      {"two units", "+AOkA6Q-", "\xE9\xE9"},
      {"RFC 2152 example, run ended by a period", "A+ImIDkQ.", "A??."},
      {"run ended by a blank, which stays", "+AOk x", "\xE9 x"},
      {"run at the end of the text", "x+AOk", "x\xE9"},
      {"odd last byte gives a blank", "+AOkA-", "\xE9 "},
      {"zero unit gives a blank", "+AAA-", " "},
      {"+- is a plus sign", "1 +- 1", "1 + 1"},
      {"plus before a blank stays", "1 + 1", "1 + 1"},
      {"bytes outside runs are copied", "\xE9+AOk-", "\xE9\xE9"},
  };
  // Passing false makes the input read as UTF-7. A run starts at '+' and holds base64 for 16-bit
  // units. It ends at '-', which is dropped, or at any other byte outside base64, which is kept.
  for (const AnsiCase& c : cases) EXPECT_EQ(Utf7ToAnsi(c.text, false), c.ansi) << c.what;
}

TEST(WideToNarrow, KeepsOneCharacterPerUnit) {
  struct Case {
    std::u16string_view wide;
    char fill;
    std::string_view narrow;
  };
  const Case cases[] = {
      {u"abc", '?', "abc"},
      {u"caf\u00E9", '?', "caf?"},
      {u"caf\u00E9", '\xBF', "caf\xE9"},  // a fill with its top bit set keeps Latin-1
      {u"a\u00A0b", '?', "a b"},
      {u"\u20AC\u53F0", '\xBF', "\xBF\xBF"},
  };
  // Units outside ASCII become the fill, as é does with '?', while U+00A0 instead becomes a blank.
  for (const Case& c : cases) EXPECT_EQ(WideToNarrow(c.wide, c.fill), c.narrow);
}

// RFC 3501, section 5.1.3, and names around its rules.
TEST(ImapUtf7, FolderNamesBothWays) {
  const std::pair<std::u16string_view, std::string_view> cases[] = {
      {u"", ""},
      {u"INBOX", "INBOX"},
      {u"~peter/mail/\u53F0\u5317/\u65E5\u672C\u8A9E", "~peter/mail/&U,BTFw-/&ZeVnLIqe-"},
      {u"&", "&-"},
      {u"A&B", "A&-B"},
      {u"\u00E9", "&AOk-"},
      {u"Entw\u00FCrfe", "Entw&APw-rfe"},
      {u"\U0001F600-x", "&2D3eAA--x"},
  };
  // Each pair is checked in both directions, so encoding must invert decoding for these names. A
  // literal '&' is written as "&-", and a character beyond 16 bits goes into one run as its
  // surrogate pair.
  for (const auto& [wide, folder] : cases) {
    EXPECT_EQ(ImapUtf7Encode(wide), folder);
    EXPECT_EQ(ImapUtf7Decode(folder), wide) << folder;
  }
}

TEST(ImapUtf7, DecodesLooseForms) {
  const std::pair<std::string_view, std::u16string_view> cases[] = {
      {"&", u"&"},                   // a lone "&" at the end stays
      {"a&.b", u"a&.b"},             // so does one before a character of no run
      {"&U,BTFw", u"\u53F0\u5317"},  // run without its closing "-"
      {"&AOkA-", u"\u00E9"},         // odd last byte dropped
      {"&AOk=-", u"\u00E9=-"},       // "=" ends a run and is kept
      {"\xE9", u"\u00E9"},           // other bytes widened unchanged
  };
  for (const auto& [folder, wide] : cases) EXPECT_EQ(ImapUtf7Decode(folder), wide) << folder;
}

}  // namespace
}  // namespace quillon

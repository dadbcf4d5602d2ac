/*
 * Tests conversion between UTF-16 text and a process-wide ANSI code page, which SetAnsiCodePage
 * selects by name and AnsiCodePage reports, and between UTF-16 and UTF-8. A character the page
 * lacks becomes a chosen default byte, and a byte that is no character becomes U+FFFD. An unknown
 * page name throws PlatformError and keeps the old page, and a change of page reaches threads that
 * had already converted. Because the page is shared by the whole process, the fixture puts
 * WINDOWS-1252 back after each test.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/error.h"

namespace quillon::platform {
namespace {

class CodePageTest : public ::testing::Test {
 protected:
  // Later tests rely on this, since the replacement-character test converts its first text without
  // choosing a page.
  void TearDown() override { SetAnsiCodePage("WINDOWS-1252"); }
};

// Text that the page holds converts both ways unchanged.
TEST_F(CodePageTest, PageCharactersConvertBothWays) {
  struct Case {
    const char* page;
    std::u16string wide;
    std::string ansi;
  };
  // The a\0b case is built with explicit lengths so that the embedded NUL must pass through both
  // ways. The empty case checks that nothing in gives nothing out.
  const Case cases[] = {
      {"WINDOWS-1252", u"plain ASCII", "plain ASCII"},
      {"WINDOWS-1252", u"\u20AC", "\x80"},
      {"WINDOWS-1252", u"\u0178", "\x9F"},
      {"WINDOWS-1252", u"caf\u00E9 \u2122 \u00FF", "caf\xE9 \x99 \xFF"},
      {"WINDOWS-1252", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {"WINDOWS-1251", u"\u041F\u0440\u0438\u0432\u0435\u0442", "\xCF\xF0\xE8\xE2\xE5\xF2"},
      {"WINDOWS-1251", u"\u0401\u0451", "\xA8\xB8"},
      {"CP932", u"\u65E5\u672C", "\x93\xFA\x96\x7B"},
      {"WINDOWS-1252", u"", ""},
  };
  for (const Case& c : cases) {
    SetAnsiCodePage(c.page);
    EXPECT_EQ(AnsiCodePage(), c.page);
    EXPECT_EQ(WideToAnsi(c.wide), c.ansi) << c.page;
    EXPECT_EQ(AnsiToWide(c.ansi), c.wide) << c.page;
  }
}

// A character outside the Basic Multilingual Plane is one code point in two UTF-16 units and gives
// one default byte. Each unpaired surrogate, even one at the very end, gives its own default byte.
TEST_F(CodePageTest, CharactersOutsideThePageBecomeTheDefaultChar) {
  struct Case {
    const char* page;
    std::u16string wide;
    char default_char;
    std::string ansi;
  };
  const Case cases[] = {
      {"WINDOWS-1252", u"a\u4E2Db", '?', "a?b"},
      {"WINDOWS-1252", u"\u0416\u0416", '_', "__"},
      {"WINDOWS-1252", u"x\U0001F600y", '?', "x?y"},     // one character in two units
      {"WINDOWS-1252", u"x\xD800y\xDC00", '?', "x?y?"},  // unpaired surrogates
      {"WINDOWS-1252", u"end\xD800", '?', "end?"},
      {"WINDOWS-1251", u"\u00E9\u0436", '?', "?\xE6"},
  };
  for (const Case& c : cases) {
    SetAnsiCodePage(c.page);
    EXPECT_EQ(WideToAnsi(c.wide, c.default_char), c.ansi);
  }
}

TEST_F(CodePageTest, BytesThatAreNoCharacterBecomeReplacementCharacters) {
  // The literal is split because \x81 followed directly by b would be read as one longer hex
  // escape. Each of the listed bytes has no character in WINDOWS-1252 and becomes its own U+FFFD.
  EXPECT_EQ(AnsiToWide("a\x81"
                       "b\x8D\x8F\x90\x9D"),
            u"a\uFFFDb\uFFFD\uFFFD\uFFFD\uFFFD");
  SetAnsiCodePage("CP932");
  EXPECT_EQ(AnsiToWide("\x93\xFA\x93"), u"\u65E5\uFFFD");  // a lead byte cut off at the end
}

TEST_F(CodePageTest, UnknownPageIsRefusedAndTheOldOneKept) {
  SetAnsiCodePage("WINDOWS-1251");
  // Both a made-up name and an empty one throw. The conversion afterwards shows WINDOWS-1251 is
  // still in force.
  for (const char* name : {"NO-SUCH-PAGE", ""}) {
    EXPECT_THROW(SetAnsiCodePage(name), PlatformError) << name;
  }
  EXPECT_EQ(AnsiCodePage(), "WINDOWS-1251");
  EXPECT_EQ(WideToAnsi(u"\u0416"), "\xC6");
}

// A change of page reaches threads that already converted with the old one.
TEST_F(CodePageTest, EveryThreadFollowsAChangeOfPage) {
  constexpr int kThreads = 4;
  std::vector<std::string> before(kThreads), after(kThreads);
  std::vector<std::thread> threads;
  std::atomic<int> converted{0};
  std::atomic<bool> changed{false};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      before[t] = WideToAnsi(u"\u0416\u00E9");
      ++converted;
      while (!changed) std::this_thread::yield();
      after[t] = WideToAnsi(u"\u0416\u00E9");
    });
  }
  while (converted < kThreads) std::this_thread::yield();
  SetAnsiCodePage("WINDOWS-1251");
  changed = true;
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    // Each page holds one of the two characters and turns the other into '?', so the two results
    // differ in which position is replaced.
    EXPECT_EQ(before[t], "?\xE9");
    EXPECT_EQ(after[t], "\xC6?");
  }
}

TEST(Utf8Test, WideToUtf8) {
  struct Case {
    std::u16string wide;
    std::string utf8;
  };
  const Case cases[] = {
      {u"", ""},
      {u"A\u00E9\u20AC", "A\xC3\xA9\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {u"a\xD800z", "a\xEF\xBF\xBDz"},
      {u"\xDC00\xD800", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // pair in the wrong order
      {u"\xD83D", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
    // Only cases without a replacement are converted back, since U+FFFD cannot turn back into the
    // surrogate it replaced.
    if (c.utf8.find("\xEF\xBF\xBD") == std::string::npos) {
      EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
    }
  }
}

// Each invalid sequence becomes one U+FFFD for its longest valid beginning.
TEST(Utf8Test, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    const char* what;
    std::string utf8;
    std::u16string wide;
  };
  // Overlong forms, encoded surrogates and values above U+10FFFF have no valid beginning longer
  // than their first byte, so each of their bytes gets its own U+FFFD. A truncated but otherwise
  // valid start gives just one U+FFFD.
  const Case cases[] = {
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"overlong two bytes", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut short", "\xE2\x82", u"\uFFFD"},
      {"cut short before ASCII", "\xF0\x9F\x98z", u"\uFFFDz"},
      {"invalid lead", "\xFF\xFE", u"\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.what;
}

}  // namespace
}  // namespace quillon::platform

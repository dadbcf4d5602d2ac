/*
 * Tests the two ways a rule pattern becomes a matcher: WildcardToExpression, which turns a
 * wildcard pattern into expression text, and TEntryPattern, which compiles a pattern or a file of
 * pattern lines according to its flags and reports failures into a problems list. Wildcard
 * conversions are checked by compiling the result in a TExpression and matching it, which covers
 * escaping, the wildcard characters "*", "?" and ";", whole-text anchoring and ASCII case. Entry
 * tests read files through a map-backed reader.
 */
#include "rules/patterns.h"

#include <gtest/gtest.h>

#include <map>

namespace quillon::rules {
namespace {

// As these tests use them, the sign bit of the pattern flags selects wildcard syntax and bit 0
// makes the pattern a file name.
constexpr int32_t kWildcards = INT32_MIN;
constexpr int32_t kFromFile = 1;

// Fails the test when the converted expression does not compile, then matches with fresh match
// data.
bool MatchesWildcard(std::string_view pattern, std::string_view text) {
  TExpression expression(WildcardToExpression(pattern));
  EXPECT_TRUE(expression.Valid()) << pattern << ": " << expression.Error();
  TMatchData data;
  return expression.Matches(text, data.Get());
}

TEST(WildcardPatterns, EveryOtherByteMatchesOnlyItself) {
  // Every byte but letters, digits and the three wildcard characters, the expression
  // metacharacters among them, stands for itself between two letters.
  for (int c = 1; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    // Bytes 128 to 255 are tested even if the locale counts some of them as letters; the loop
    // starts at 1, so NUL is left out.
    if (std::isalnum(c) && c < 128) continue;
    if (ch == '*' || ch == '?' || ch == ';') continue;
    const std::string pattern = std::string("a") + ch + "b";
    SCOPED_TRACE("byte " + std::to_string(c));
    // Matching itself but not another byte, no byte or the byte twice shows the byte is neither a
    // wildcard, a class nor a repeat.
    EXPECT_TRUE(MatchesWildcard(pattern, pattern));
    EXPECT_FALSE(MatchesWildcard(pattern, "axb"));
    EXPECT_FALSE(MatchesWildcard(pattern, "ab"));
    EXPECT_FALSE(MatchesWildcard(pattern, std::string("a") + ch + ch + "b"));
  }
}

TEST(WildcardPatterns, ExpressionSyntaxInAPatternStaysLiteral) {
  // Each would change the expression if it got through unescaped.
  const struct {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"a)|(.*", "anything", false},
      {"a)|(.*", "a)|(.", true},
      {"x{2}", "xx", false},
      {"x{2}", "x{2}", true},
      {"[ab]", "a", false},
      {"[ab]", "[ab]", true},
      {"\\d", "5", false},
      {"\\d", "\\d", true},
      {"a+", "aa", false},
      {"a+", "a+", true},
      {"(?i)x", "(?i)X", true},
      {"$^", "$^", true},
      {"\\", "\\", true},
      {"a\\x2Eb", "a.b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
}

TEST(WildcardPatterns, WildcardsAlternativesAnchoringAndCase) {
  const struct {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"*.example.com;*.example.org", "mx.EXAMPLE.org", true},
      {"*.example.com;*.example.org", "mx.example.net", false},
      {"*.example.com", "mxexample.com", false},
      {"*.example.com", "mx.example.com.evil", false},
      {"*.example.com", "Mx.Example.COM", true},
      {"10.0.0.?", "10.0.0.7", true},
      {"10.0.0.?", "10.0.0.17", false},
      {"10.0.0.?", "10x0.0.7", false},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.pattern, c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
}

// Flags 0 give a regular expression that ignores case and is anchored only where it says so: "^"
// rejects "xmail12", while the text after "mail12." is free.
TEST(EntryPatterns, RegularExpressionsAreCaselessAndUnanchored) {
  std::vector<std::string> problems;
  TEntryPattern entry("^mail\\d+\\.", 0, {}, "host black list", problems);
  TMatchData data;
  EXPECT_TRUE(entry.Matches("MAIL12.example.com", data.Get()));
  EXPECT_FALSE(entry.Matches("xmail12.example.com", data.Get()));
  EXPECT_TRUE(problems.empty());
}

// The problem quotes the pattern and names the list it came from.
TEST(EntryPatterns, AnExpressionThatDoesNotCompileIsReportedAndMatchesNothing) {
  std::vector<std::string> problems;
  TEntryPattern entry("mail(", 0, {}, "host black list", problems);
  TMatchData data;
  EXPECT_FALSE(entry.Matches("mail(", data.Get()));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("\"mail(\""), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("host black list"), std::string::npos) << problems[0];
}

// Lines starting with "#" and empty lines are skipped, and a trailing "\r" is dropped, since
// "*.partner.example\r" still matches the whole of "mx.partner.example".
TEST(EntryPatterns, AFileEntryMatchesAnyOfItsPatternLines) {
  const std::map<std::string, std::vector<std::string>> files = {
      {"hosts.txt", {"# partners", "", "*.partner.example\r", "relay?.example", "bad[;x"}}};
  const PatternFileReader reader = [&](const std::string& name, std::vector<std::string>& lines,
                                       std::string& error) {
    const auto found = files.find(name);
    if (found == files.end()) {
      error = "No such file.";
      return false;
    }
    lines = found->second;
    return true;
  };
  std::vector<std::string> problems;
  TEntryPattern entry("hosts.txt", kFromFile | kWildcards, reader, "host white list", problems);
  TMatchData data;
  EXPECT_TRUE(entry.Matches("mx.partner.example", data.Get()));
  EXPECT_TRUE(entry.Matches("relay2.example", data.Get()));
  EXPECT_FALSE(entry.Matches("# partners", data.Get()));
  // No skipped line became an empty pattern that would match empty text.
  EXPECT_FALSE(entry.Matches("", data.Get()));
  // The wildcard line with "[" is escaped, so it compiles too.
  EXPECT_TRUE(entry.Matches("bad[", data.Get()));
  EXPECT_TRUE(entry.Matches("x", data.Get()));
  // Skipped lines are not reported as problems.
  EXPECT_TRUE(problems.empty());

  TEntryPattern missing("gone.txt", kFromFile, reader, "host white list", problems);
  EXPECT_FALSE(missing.Matches("gone.txt", data.Get()));
  // A failed read gives one problem: the fixed prefix with the file name, then the reader's own
  // error text.
  EXPECT_EQ(problems, std::vector<std::string>{
                          "Loading pattern list from file \"gone.txt\" failed. No such file."});
}

}  // namespace
}  // namespace quillon::rules

// Scripts that do not compile: the error text and where it is reported (line, and the characters
// consumed on it plus one). The lexer reads a string's value only when the parser asks for it, so
// an error found at a string token points just after its opening quote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailtools/sieve/sieve_script.h"

namespace quillon::sieve {
namespace {

// One script that must fail, with the exact message and the line and column CompileSieve reports
// for it.
struct TErrorCase {
  std::string script;
  int line;
  int column;
  std::string message;
};

// Cases are grouped by the stage that finds them: lexer, then commands, then tests. Each expects
// only the first error, since Compile stops at the first TSieveError.
std::vector<TErrorCase> ErrorCases() {
  // 129 letters is too long for an identifier. The error comes after all of them are consumed, at
  // column 130. After "if header :" (11 characters) the same word fails as a tag at 11 + 129 + 1 =
  // 141.
  const std::string long_word(129, 'a');
  std::string deep = "if ";
  // 300 nested allof groups exceed kMaxNesting. The error comes once "if " (3), 256 whole "allof("
  // (6 each) and the next "allof" (5) are consumed, hence column 3 + 256 * 6 + 6.
  for (int i = 0; i < 300; ++i) deep += "allof(";
  // A line break must be CR LF. A bare LF fails as it is read, and a CR fails on the next
  // character, or at end of file without counting it, so "keep;\r" reports 1:7. A "#" comment
  // ended by a bare LF fails the same way, at 1:5 for "# a".
  return {
      // Lexer.
      {"keep;\r\n@", 2, 2, "Invalid symbol"},
      {"keep;\nkeep;", 1, 7, "Invalid symbol"},  // a line break is CR LF
      {"keep;\rkeep;", 1, 8, "Invalid symbol"},
      {"/x", 1, 3, "Invalid symbol"},
      {"/* open", 1, 8, "Invalid symbol"},
      {"if header :1", 1, 13, "Invalid symbol"},
      {"if size :over 1x", 1, 17, "Invalid symbol"},
      {"if size :over 2Kx", 1, 18, "Invalid symbol"},
      {"# a\nkeep;", 1, 5, "Invalid symbol"},
      {"keep;\r", 1, 7, "Invalid symbol"},
      {"require \"reject\";\r\nreject text: x", 2, 15, "Invalid symbol"},
      {"require \"reject\";\r\nreject text:\r\na\nb", 3, 3, "Invalid symbol"},
      {"require \"reject\";\r\nreject text:\r\n.\rx", 3, 4, "Invalid symbol"},
      {long_word, 1, 130, "Invalid identifier (too long)"},
      {"foo;", 1, 4, "Unknown identifier 'foo'"},
      {"vacation \"gone\";", 1, 9, "Unknown identifier 'vacation'"},
      {"foo:", 1, 5, "Invalid identifier 'foo:' ('text:' expected)"},
      {"if header :" + long_word, 1, 141, "Invalid tag (too long)"},
      {"if header :foo \"x\"", 1, 15, "Unknown tag ':foo'"},
      {"if size :over 2147483640", 1, 25, "Integer constant too large"},
      {"if size :over 3G", 1, 17, "Integer constant too large"},
      {"if size :over 2048M", 1, 20, "Integer constant too large"},
      {"if size :over 2097152K", 1, 23, "Integer constant too large"},
      {"require \"reject\";\r\nreject \"abc", 2, 12,
       "Unexpected end-of-file while reading string value"},
      {"require \"reject\";\r\nreject text:\r\nabc\r\n", 4, 1,
       "Unexpected end-of-file while reading string value"},

      // Commands.
      {"keep;\r\n}", 2, 2, "Command expected but \"}\" found"},
      {"elsif true {}", 1, 6, "Command expected but \"elsif\" found"},
      {"keep;\r\nrequire \"fileinto\";", 2, 8, "\"require\" must be used before any other command"},
      {"require \"vacation\";", 1, 19, "Unknown extension \"vacation\""},
      {"require \"" + std::string(254, 'x') + "\";", 1, 265,
       "String constant is too long in this context"},
      {"require 5;", 1, 10, "String or string-list expected but number found"},
      {"fileinto \"x\";", 1, 9, "You must declare \"fileinto\" extension"},
      {"reject \"x\";", 1, 7, "You must declare \"reject\" extension"},
      {"if envelope \"to\" \"x\" {}", 1, 12, "You must declare \"envelope\" extension"},
      {"if header :count \"ge\" \"a\" \"b\" {}", 1, 17,
       "You must declare \"relational\" extension"},
      {"if spamtest \"1\" {}", 1, 12, "You must declare \"spamtest\" extension"},
      {"if virustest \"1\" {}", 1, 13, "You must declare \"virustest\" extension"},
      {"redirect :copy \"a\";", 1, 15, "You must declare \"copy\" extension"},
      {"if header :comparator \"i;ascii-numeric\" \"a\" \"b\" {}", 1, 40,
       "You must declare \"comparator-i;ascii-numeric\" extension"},
      {"redirect 5;", 1, 11, "\":copy\" or string expected but number found"},
      {"keep \"x\";", 1, 7, "\";\" expected but string found"},
      {"require \"reject\"; reject ;", 1, 27, "String expected but \";\" found"},
      {"require [\"copy\", ];", 1, 19, "String expected but \"]\" found"},
      {"require [\"copy\" \"fileinto\"];", 1, 18, "\",\" or \"]\" expected but string found"},
      {"if true keep;", 1, 13, "\"{\" expected but \"keep\" found"},
      {"if true { keep;", 1, 16, "\"}\" expected but End-Of-File found"},

      // Tests.
      {"if allof true", 1, 14, "\"(\" expected but \"true\" found"},
      {"if anyof (true false)", 1, 21, "\",\" or \")\" expected but \"false\" found"},
      {"if anyof ()", 1, 12, "Test expected but \")\" found"},
      {"if keep", 1, 8, "Test expected but \"keep\" found"},
      {"if header :is :contains \"a\" \"b\" {}", 1, 24, "Only one match-type can be specified"},
      {"if header :comparator \"i;octet\" :comparator \"i;octet\" \"a\" \"b\" {}", 1, 44,
       "Only one comparator can be specified"},
      {"if address :all :domain \"to\" \"x\" {}", 1, 24, "Only one address-part can be specified"},
      {"if header :comparator \"i;foo\" \"a\" \"b\" {}", 1, 30, "Unknown comparator \"i;foo\""},
      {"require \"relational\";\r\nif header :value \"xx\" \"a\" \"b\" {}", 2, 22,
       "Unknown relational-match \"xx\""},
      {"if address \"reply-to\" \"x\" {}", 1, 22, "Unknown address-header \"reply-to\""},
      {"require \"envelope\";\r\nif envelope \"sender\" \"x\" {}", 2, 21,
       "Unknown envelope-part \"sender\""},
      {"if header :comparator 5", 1, 24, "Comparator-name expected but number found"},
      {"require \"relational\";\r\nif header :count [\"gt\"]", 2, 19,
       "Relational-match expected but \"[\" found"},
      {"if address 5", 1, 13,
       "Address-part, comparator, match-type or header-list expected but number found"},
      {"require \"envelope\";\r\nif envelope :over", 2, 18,
       "Address-part, comparator, match-type or envelope-part expected but \":over\" found"},
      {"if header :localpart", 1, 21,
       "Comparator, match-type or header-names expected but \":localpart\" found"},
      {"require \"spamtest\";\r\nif spamtest [\"1\"]", 2, 14,
       "Comparator, match-type or value expected but \"[\" found"},
      {"if header \"subject\" 5", 1, 22, "Key-list expected but number found"},
      {"require \"relational\";\r\nif header :count \"ge\" \"to\" \"1\" {}", 2, 24,
       "Comparator \"i;ascii-casemap\" is not compatible with match-type \":count\""},
      {"require \"comparator-i;ascii-numeric\";\r\n"
       "if header :contains :comparator \"i;ascii-numeric\" \"a\" \"1\" {}",
       2, 52, "Comparator \"i;ascii-numeric\" is not compatible with match-type \":contains\""},
      {"if exists 5", 1, 12, "Header-names expected but number found"},
      {"if size 5", 1, 10, "\":over\" or \":under\" expected but number found"},
      {"if size :over \"5\"", 1, 16, "Limit number expected but string found"},
      {deep, 1, 3 + 256 * 6 + 6, "Nesting too deep"},
  };
}

TEST(SieveErrors, ReportTextAndPosition) {
  for (const TErrorCase& c : ErrorCases()) {
    SCOPED_TRACE(c.script.substr(0, 80));
    // Scripts are passed as they stand, without Crlf, so each line break in them is written out as
    // CR LF, or deliberately left bare.
    const TSieveCompileResult result = CompileSieve(c.script);
    // ASSERT stops at the first case that compiles, before its text and position are compared.
    ASSERT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.message);
    // The column is consumed characters plus one. "fileinto \"x\";" without require reports 1:9,
    // since Need runs right after the 8-letter command word. The incompatible :count case reports
    // 2:24, just past the opening quote of "to", since the check runs only once the options loop
    // meets the first operand.
    EXPECT_EQ(result.line, c.line);
    EXPECT_EQ(result.column, c.column);
  }
}

TEST(SieveErrors, ErrorTextIsLineColonColumnMessage) {
  const TSieveCompileResult result = CompileSieve("keep;\r\n}");
  EXPECT_EQ(result.ErrorText(), "2:2 Command expected but \"}\" found");
}

}  // namespace
}  // namespace quillon::sieve

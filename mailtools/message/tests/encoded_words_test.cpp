/*
 * Checks that RfcDecodeEncodedWords turns well-formed encoded words into bytes of the process code
 * page and leaves each malformed word exactly as written. Each row carries a label that is printed
 * when its check fails.
 */
#include "mailtools/message/rfc_encoded_words.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/codepage.h"

namespace quillon {
namespace {

// Each row: a header value and what it decodes to in the default code page (windows-1252).
TEST(RfcDecodeEncodedWords, DecodesWellFormedWordsAndKeepsTheRest) {
  // The expected bytes are windows-1252, so on any other code page the test stops here instead of
  // failing every row.
  ASSERT_EQ(platform::AnsiCodePage(), "WINDOWS-1252");
  struct Case {
    const char* what;
    std::string_view value;
    std::string_view decoded;
  } cases[] = {
      {"plain text stays", "report.doc", "report.doc"},
      {"B, UTF-8", "=?UTF-8?B?w6l0w6k=?=", "\xE9t\xE9"},
      {"B without its padding", "=?utf-8?b?w6l0w6k?=", "\xE9t\xE9"},
      {"Q, ISO-8859-1, underscores are blanks",
       "=?iso-8859-1?q?caf=E9_cr=e8me?=", "caf\xE9 cr\xE8me"},
      {"Q, UTF-8", "=?utf-8?Q?=C3=A9t=C3=A9.doc?=", "\xE9t\xE9.doc"},
      {"UTF-7", "=?utf-7?Q?+AOk-t+AOk-?=", "\xE9t\xE9"},
      {"other charsets keep their bytes", "=?koi8-r?B?0NLJ18XU?=", "\xD0\xD2\xC9\xD7\xC5\xD4"},
      {"a language suffix is ignored", "=?utf-8*fr?q?=C3=A9?=", "\xE9"},
      {"adjacent words are joined", "=?utf-8?q?a?= =?utf-8?q?b?=", "ab"},
      {"folded words are joined", "=?utf-8?q?a?=\r\n\t=?utf-8?q?b?=", "ab"},
      {"blanks next to plain text stay", "x =?utf-8?q?a?= y =?utf-8?q?b?= z", "x a y b z"},
      {"a word inside plain text", "name=?utf-8?q?=C3=A9?=.txt", "name\xE9.txt"},
      {"an empty word",
       "=?utf-8?q?"
       "?=x",
       "x"},
      {"no closing", "=?utf-8?q?abc", "=?utf-8?q?abc"},
      {"unknown encoding", "=?utf-8?x?abc?=", "=?utf-8?x?abc?="},
      {"empty charset", "=??q?abc?=", "=??q?abc?="},
      {"bad base64", "=?utf-8?b?w6l*?=", "=?utf-8?b?w6l*?="},
      {"base64 one character over", "=?utf-8?b?w6l0w?=", "=?utf-8?b?w6l0w?="},
      {"bad hex", "=?utf-8?q?a=G1?=", "=?utf-8?q?a=G1?="},
      {"= at the end", "=?utf-8?q?a=?=", "=?utf-8?q?a=?="},
      {"= with one digit", "=?utf-8?q?a=4?=", "=?utf-8?q?a=4?="},
      {"blank inside the text", "=?utf-8?q?a b?=", "=?utf-8?q?a b?="},
      {"a malformed word between two good ones is no glue",
       "=?utf-8?q?a?= =?x?= =?utf-8?q?b?=", "a =?x?= b"},
      {"cut short", "=?utf-8?", "=?utf-8?"},
      {"cut shorter", "=?", "=?"},
      {"zero bytes survive", std::string_view("=?us-ascii?q?a=00b?=", 20),
       std::string_view("a\0b", 3)},
  };
  // Only white space between two well-formed words is removed. A malformed word between them keeps
  // the blanks around it, as the glue row shows.
  for (const Case& c : cases) EXPECT_EQ(RfcDecodeEncodedWords(c.value), c.decoded) << c.what;
}

}  // namespace
}  // namespace quillon

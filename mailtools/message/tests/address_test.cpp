// Address lists of the "From", "To" and similar fields.
#include <gtest/gtest.h>

#include <vector>

#include "mailtools/message/rfc_address.h"
#include "mailtools/message/rfc_token.h"

namespace quillon {
namespace {

// Tokenises with the default specials and parses the whole list from token 0.
std::vector<TRFCAddress> Parse(const char* text) {
  TRFCTokenList tokens;
  RfcTokenise(text, tokens);
  std::vector<TRFCAddress> out;
  RfcParseAddressList(tokens, 0, out);
  return out;
}

TEST(RfcParseAddressList, Cases) {
  struct Case {
    const char* text;
    std::vector<TRFCAddress> addresses;  // display, route, local, domain, comments
  };
  // Group names are dropped and their members kept. A quoted display name keeps its quotes, while
  // a quoted local part keeps them only when it needs them, as "a b" does. Comments are gathered
  // with their parentheses, nested ones escaped. An unclosed angle address is still accepted.
  const Case cases[] = {
      {"Group: a@b.c, \"Doe, John\" <j@d.e>;",
       {{"", "", "a", "b.c", ""}, {"\"Doe, John\"", "", "j", "d.e", ""}}},
      {"Mary Smith <mary@x.test>, jdoe@example.org",
       {{"Mary Smith", "", "mary", "x.test", ""}, {"", "", "jdoe", "example.org", ""}}},
      {"<@node.test:mary@example.net>", {{"", "@node.test", "mary", "example.net", ""}}},
      {"Pete(A nice \\) chap) <pete(his account)@silly.test(his host)>",
       {{"Pete", "", "pete", "silly.test", "(A nice \\) chap) (his account) (his host)"}}},
      {"x@[1.2.3.4] (a (nested) note)", {{"", "", "x", "[1.2.3.4]", "(a \\(nested\\) note)"}}},
      {"\"a b\"@c, \"plain\"@d", {{"", "", "\"a b\"", "c", ""}, {"", "", "plain", "d", ""}}},
      {"Joe Q. Public <jqp@e>", {{"Joe Q. Public", "", "jqp", "e", ""}}},
      {"Undisclosed recipients:;", {}},
      {", ,(only a comment),", {}},
      {"<unclosed@x", {{"", "", "unclosed", "x", ""}}},
      {"local", {{"", "", "local", "", ""}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.addresses) << c.text;
}

TEST(RfcParseAddress, StopsAfterTheTerminator) {
  TRFCTokenList tokens;
  RfcTokenise("a@b; c@d", tokens);
  int index = 0;
  TRFCAddress address;
  EXPECT_TRUE(RfcParseAddress(tokens, index, address));
  EXPECT_EQ(address.Mailbox(), "a@b");
  // The tokens are a, @, b, ;, c, @, d, so index 4 is the c just after the ';'.
  EXPECT_EQ(index, 4);
  EXPECT_TRUE(RfcParseAddress(tokens, index, address));
  EXPECT_EQ(address.Mailbox(), "c@d");
  EXPECT_EQ(index, tokens.Count());
}

}  // namespace
}  // namespace quillon

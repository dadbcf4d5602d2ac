// Scripts and the exact byte code they compile to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailtools/sieve/sieve_script.h"
#include "mailtools/sieve/tests/sieve_test_util.h"

namespace quillon::sieve {
namespace {

using testing::Bytes;
using testing::Crlf;
using testing::Hex;

// One script and the hex its compiled byte code must equal.
struct TCodeCase {
  const char* name;
  std::string script;  // "\n" stands for CR LF
  std::string code;    // hex
};

// Every case's code ends in the byte Script appends after the last command; the empty script
// compiles to that byte alone. The cases cover each command form, match options in varying order,
// jump layouts and the string forms.
std::vector<TCodeCase> CodeCases() {
  // 253 and 254 sit on either side of a length switch. The 253-byte string is written after a
  // single length byte fd, the 254-byte one after ff and a four-byte length. The errors test
  // refuses 254 characters in require as too long.
  const std::string s253(253, 'a');
  const std::string s254(254, 'b');
  return {
      {"empty script", "", "04"},
      {"plain commands", "keep;\ndiscard;\nstop;\n", "08 09 04 04"},
      {"negated test jumps if true", "if not true {\n  stop;\n}\n", "10 02 01000000 04 04"},
      {"gated commands", "require [\"fileinto\", \"reject\"];\nfileinto \"a\";\nreject \"no\";\n",
       "06 01 61 05 02 6e6f 04"},
      {"copy variants",
       "require [\"copy\", \"fileinto\"];\nfileinto :copy \"in\";\n"
       "redirect :copy \"b@c\";\nredirect \"d\";\n",
       "13 02 696e 14 03 624063 07 01 64 04"},
      {"options in script order",
       "if header :comparator \"i;octet\" :contains [\"to\", \"cc\"] \"x\" { keep; }",
       "0e 04 01 02 00 02 746f 02 6363 fe 01 78 fe 03 01000000 08 04"},
      {"relational count with numeric comparator",
       "require [\"relational\", \"comparator-i;ascii-numeric\"];\n"
       "if header :count \"ge\" :comparator \"i;ascii-numeric\" \"received\" \"3\" { keep; }",
       "0e 0a 02 04 03 00 08 7265636569766564 fe 01 33 fe 03 01000000 08 04"},
      {"address headers as codes",
       "if address :domain :is [\"From\", \"RESENT-TO\"] \"example.com\" { keep; }",
       "0a 06 01 00 01 07 00 0b 6578616d706c652e636f6d fe 03 01000000 08 04"},
      {"envelope parts as codes",
       "require \"envelope\";\nif envelope :all :matches \"to\" \"*@x\" { discard; }",
       "0b 07 03 00 02 00 03 2a4078 fe 03 01000000 09 04"},
      {"exists", "if exists [\"From\", \"Date\"] { keep; }",
       "0c 04 46726f6d 04 44617465 fe 03 01000000 08 04"},
      {"size with quantifiers", "if size :over 2K { keep; }\nif size :under 1M { discard; }\n",
       "0f 08 00080000 03 01000000 08 0f 09 00001000 03 01000000 09 04"},
      {"largest numbers", "if size :over 1G { keep; }\nif size :under 2147483639 { keep; }\n",
       "0f 08 00000040 03 01000000 08 0f 09 f7ffff7f 03 01000000 08 04"},
      {"spamtest",
       "require [\"spamtest\", \"relational\", \"comparator-i;ascii-numeric\"];\n"
       "if spamtest :value \"ge\" :comparator \"i;ascii-numeric\" \"3\" { discard; }",
       "11 0b 02 04 03 00 01 33 03 01000000 09 04"},
      {"virustest",
       "require [\"virustest\", \"relational\", \"comparator-i;ascii-numeric\"];\n"
       "if virustest :value \"eq\" :comparator \"i;ascii-numeric\" \"5\" { discard; }",
       "12 0b 05 04 03 00 01 35 03 01000000 09 04"},
      {"elsif and else", "if true { keep; } elsif false { discard; } else { stop; }",
       "10 03 06000000 08 01 0d000000 0d 03 06000000 09 01 01000000 04 04"},
      {"allof", "if allof (true, false) { keep; }", "10 03 07000000 0d 03 01000000 08 04"},
      {"anyof", "if anyof (false, true) { keep; }", "0d 02 06000000 10 03 01000000 08 04"},
      {"negated anyof", "if not anyof (false, true) { keep; }",
       "0d 02 07000000 10 02 01000000 08 04"},
      // The inner group's jump on false leads into the block: its operand is negated, but the
      // outer group is not.
      {"negated group as last operand", "if allof (true, not allof (false, true)) { keep; }",
       "10 03 0d000000 0d 03 06000000 10 02 01000000 08 04"},
      {"253-byte string", "require \"fileinto\";\nfileinto \"" + s253 + "\";",
       "06 fd " + Hex(s253) + " 04"},
      {"254-byte string", "require \"fileinto\";\nfileinto \"" + s254 + "\";",
       "06 ff fe000000 " + Hex(s254) + " 04"},
      {"multi-line string unstuffed", "require \"reject\";\nreject text:\na\n..b\n.\n;\n",
       "05 05 610d0a2e62 04"},
      {"empty multi-line string", "require \"reject\";\nreject text:\n.\n;\n", "05 00 04"},
      {"first line unstuffed", "require \"reject\";\nreject text:\n..x\n.\n;\n", "05 02 2e78 04"},
      {"single leading dot kept", "require \"reject\";\nreject text:\n.x\n.\n;\n", "05 02 2e78 04"},
      {"comment after text: and empty first line",
       "require \"reject\";\nreject text: \t# note\n\nb\n.\n;\n", "05 03 0d0a62 04"},
      {"escapes in quoted string", "require \"reject\";\nreject \"a\\\"b\\\\c\";",
       "05 05 6122625c63 04"},
      {"line break in quoted string", "require \"reject\";\nreject \"a\nb\";", "05 04 610d0a62 04"},
      {"comments", "# c\n/* x\n * y **/ keep; # end", "08 04"},
      {"names in any case", "REQUIRE \"FileInto\";\nIF TRUE { FILEINTO \"x\"; }",
       "10 03 03000000 06 01 78 04"},
  };
}

TEST(SieveByteCode, ScriptsCompileToExactCode) {
  for (const TCodeCase& c : CodeCases()) {
    SCOPED_TRACE(c.name);
    // Crlf turns each "\n" into CR LF, since the lexer rejects a bare LF. Each case uses a fresh
    // parser, so extensions declared in one case do not carry into the next.
    const TSieveCompileResult result = CompileSieve(Crlf(c.script));
    // ASSERT ends the whole test body at the first script that fails, printing "line:column
    // message" instead of comparing hex for the remaining cases.
    ASSERT_TRUE(result.ok) << result.ErrorText();
    // Both sides go through Hex, so a mismatch is shown as readable hex.
    EXPECT_EQ(Hex(result.code), Hex(Bytes(c.code)));
  }
}

TEST(SieveByteCode, StoredFilterHasItsPrefix) {
  // The stored form is the two prefix bytes followed by the code unchanged.
  EXPECT_EQ(StoredSieveFilter(Bytes("08 04")), Bytes("00 01 08 04"));
}

}  // namespace
}  // namespace quillon::sieve

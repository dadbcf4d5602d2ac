// Example scripts of the language and its extensions, retyped with CR LF line ends: those that
// use only what the compiler knows compile; the others fail where they first go beyond it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "foundation/stream.h"
#include "mailtools/sieve/sieve_parser.h"
#include "mailtools/sieve/sieve_script.h"
#include "testsupport/fixture_file.h"

namespace quillon::sieve {
namespace {

using quillon::testing::ReadFixture;

struct TFixture {
  const char* file;
  // Empty when the script compiles.
  const char* message;
  int line;
  int column;
};

constexpr TFixture kFixtures[] = {
    {"rfc5228_extended_example.sieve", "", 0, 0},
    {"rfc5228_comments.sieve", "", 0, 0},
    {"rfc5228_tests.sieve", "", 0, 0},
    {"rfc3028_extended_example.sieve", "", 0, 0},
    {"rfc3028_commands.sieve", "", 0, 0},
    {"rfc5231_relational.sieve", "", 0, 0},
    {"rfc3685_spamtest.sieve", "", 0, 0},
    {"rfc3685_virustest.sieve", "", 0, 0},
    {"rfc3894_copy.sieve", "", 0, 0},
    {"rfc5230_vacation.sieve", "Unknown extension \"vacation\"", 1, 19},
    {"rfc5229_variables.sieve", "Unknown extension \"variables\"", 1, 33},
    {"rfc5232_imap4flags.sieve", "Unknown identifier 'addflag'", 4, 16},
    {"rfc5173_body.sieve", "Unknown extension \"body\"", 1, 16},
    {"rfc5233_subaddress.sieve", "Unknown extension \"subaddress\"", 1, 34},
};

TEST(SieveFixtures, CompileOrFailWhereExpected) {
  for (const TFixture& f : kFixtures) {
    SCOPED_TRACE(f.file);
    const std::string script = ReadFixture(QUILLON_TEST_DATA, f.file);
    ASSERT_FALSE(script.empty());
    const TSieveCompileResult result = CompileSieve(script);
    if (*f.message == '\0') {
      EXPECT_TRUE(result.ok) << result.ErrorText();
      continue;
    }
    ASSERT_FALSE(result.ok);
    EXPECT_EQ(result.message, f.message);
    EXPECT_EQ(result.line, f.line);
    EXPECT_EQ(result.column, f.column);
  }
}

TEST(SieveFixtures, MultiLineRejectTextIsUnstuffed) {
  const TSieveCompileResult result =
      CompileSieve(ReadFixture(QUILLON_TEST_DATA, "rfc3028_extended_example.sieve"));
  ASSERT_TRUE(result.ok) << result.ErrorText();
  const std::string text =
      "Please do not send me large attachments.\r\n"
      "Put your file on a server and send me the URL.\r\n"
      "Thank you.\r\n"
      "... Fred";
  // The reject opcode, the length byte and the text without the line break before the ".".
  const std::string expected = std::string("\x05", 1) + static_cast<char>(text.size()) + text;
  EXPECT_NE(result.code.find(expected + "\x04"), std::string::npos);
}

// Gives its text a few bytes at a time, so tokens and strings straddle the lexer's reads.
class TTrickleStream : public TMemoryStream {
 public:
  explicit TTrickleStream(int64_t step) : step_(step) {}
  int64_t Read(void* buffer, int64_t count) override {
    return TMemoryStream::Read(buffer, std::min(count, step_));
  }

 private:
  int64_t step_;
};

TEST(SieveFixtures, SameCodeWhateverTheReadSizes) {
  // Long enough that the input spans several of the lexer's chunks. Both scripts require the
  // same extensions; the repeated one without its require line.
  std::string script = ReadFixture(QUILLON_TEST_DATA, "rfc3028_extended_example.sieve");
  const std::string commands = ReadFixture(QUILLON_TEST_DATA, "rfc3028_commands.sieve");
  for (int i = 0; i < 4; ++i) script += commands.substr(commands.find('\n') + 1);
  const TSieveCompileResult whole = CompileSieve(script);
  ASSERT_TRUE(whole.ok) << whole.ErrorText();
  ASSERT_GT(script.size(), 3000u);

  for (const int64_t step : {1, 7, 1000}) {
    SCOPED_TRACE(step);
    TTrickleStream input(step);
    input.WriteBuffer(script.data(), static_cast<int64_t>(script.size()));
    input.SetPosition(0);
    TMemoryStream output;
    TSieveParser parser;
    ASSERT_TRUE(parser.Compile(input, output)) << parser.Message();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(output.Memory()),
                          static_cast<size_t>(output.Size())),
              whole.code);
  }
}

}  // namespace
}  // namespace quillon::sieve

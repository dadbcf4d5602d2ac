// The compiler over streams that fail, and the lexer's limits that no script reaches.
#include <gtest/gtest.h>

#include <string>

#include "foundation/stream.h"
#include "mailtools/sieve/sieve_lexer.h"
#include "mailtools/sieve/sieve_parser.h"
#include "mailtools/sieve/sieve_vocabulary.h"

#include "sieve_error.h"
#include "sieve_token.h"

namespace quillon::sieve {
namespace {

// Every read reports failure, so the compiler fails on its first read of the script.
class TBrokenInput : public TMemoryStream {
 public:
  int64_t Read(void*, int64_t) override { return -1; }
};

// Writes take no bytes, so the first code the compiler emits fails.
class TNoWrite : public TMemoryStream {
 public:
  int64_t Write(const void*, int64_t) override { return 0; }
};

// Takes the code but cannot give it back, so no jump can be patched.
class TNoReadBack : public TMemoryStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
};

// The stream is rewound after writing so that the compiler reads the script from its start; the
// length excludes the terminating zero.
TMemoryStream Script(const char* text) {
  TMemoryStream stream;
  stream.WriteBuffer(text, static_cast<int64_t>(std::char_traits<char>::length(text)));
  stream.SetPosition(0);
  return stream;
}

TEST(SieveStreams, FailuresBecomeCompileErrors) {
  struct TCase {
    const char* name;
    TStream* input;
    TStream* output;
    const char* message;
  };
  TBrokenInput broken_input;
  TNoWrite no_write;
  TNoReadBack no_read_back;
  TMemoryStream keep = Script("keep;");
  // An if produces a jump that must be patched, and patching is what makes the compiler read back
  // from the output stream.
  TMemoryStream jump = Script("if true { keep; }");
  TMemoryStream out1;
  const TCase cases[] = {
      {"unreadable script", &broken_input, &out1, "Error reading from input stream"},
      {"unwritable output", &keep, &no_write, "Error writing to output stream"},
      {"output without read-back", &jump, &no_read_back, "Error reading from output stream"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TSieveParser parser;
    // Each case uses a fresh parser, so no message from an earlier case is left over.
    EXPECT_FALSE(parser.Compile(*c.input, *c.output));
    EXPECT_EQ(parser.Message(), c.message);
  }
}

TEST(SieveStreams, ParserCanBeUsedAgainAfterAnError) {
  TSieveParser parser;
  TMemoryStream bad = Script("require \"copy\";\r\nfoo;");
  TMemoryStream out1;
  ASSERT_FALSE(parser.Compile(bad, out1));
  EXPECT_EQ(parser.Line(), 2);
  TMemoryStream good = Script("redirect :copy \"a\";");
  TMemoryStream out2;
  // Without its own require, :copy is unknown, because the first script's require does not outlive
  // that compile.
  EXPECT_FALSE(parser.Compile(good, out2)) << "extensions must not carry over";
  TMemoryStream plain = Script("keep;");
  TMemoryStream out3;
  ASSERT_TRUE(parser.Compile(plain, out3)) << parser.Message();
  // A success clears the earlier message, and keep; alone compiles to two bytes.
  EXPECT_TRUE(parser.Message().empty());
  EXPECT_EQ(out3.Size(), 2);
}

TEST(SieveLexer, PushesBackAtMostSixTokens) {
  TMemoryStream input = Script("keep;");
  TSieveLexer lexer(input);
  // Six pushes fill the pushback, and a seventh throws; the six then come back before the lexer
  // reads keep from the stream.
  for (int i = 0; i < 6; ++i) lexer.Unget(kTokSemicolon);
  EXPECT_THROW(lexer.Unget(kTokSemicolon), TSieveError);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(lexer.Next(), kTokSemicolon);
  EXPECT_EQ(lexer.Next(), kTokKeep);
}

TEST(SieveLexer, SkipsAStringValueNobodyAskedFor) {
  TMemoryStream input = Script("\"a;b\" text:\r\nx\r\n.\r\n;");
  TSieveLexer lexer(input);
  EXPECT_EQ(lexer.Next(), kTokString);
  EXPECT_EQ(lexer.Next(), kTokString);
  EXPECT_EQ(lexer.StringValue(), "x");
  EXPECT_EQ(lexer.Next(), kTokSemicolon);
  EXPECT_EQ(lexer.Line(), 4);
}

// Texts that only a fault inside the compiler would show.
TEST(SieveLexer, NamesOfInternalStates) {
  EXPECT_EQ(LexStateName(kLsQString), "slsQString");
  EXPECT_EQ(LexStateName(kLsMLineCRLFDotCR), "slsMLineCRLFDotCR");
  // States and tokens outside the named ones, and an extension with no name, fall back to marker
  // texts.
  EXPECT_EQ(LexStateName(24), "!!!Unknown_state!!!");
  EXPECT_EQ(TokenText(kTokNone), "sltNone");
  EXPECT_EQ(TokenText(kTokError), "sltError");
  EXPECT_EQ(TokenText(47), "!!!Unknown_token!!!");
  EXPECT_EQ(ExtensionText(kExtAlways), "!!!Unknown_extension!!!");
}

}  // namespace
}  // namespace quillon::sieve

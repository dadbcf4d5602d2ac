// The token file: what a writer puts in comes back, secrets only in hashed or sealed form, and
// malformed files are refused with a reason and leave the caller's list alone.

#include <gtest/gtest.h>

#include <string>

#include "standins/token/store/token_file.h"
#include "standins/token/tests/token_fixture.h"

namespace quillon::token::testing {
namespace {

// Views the characters of text as bytes without copying, so the span is only good while text
// lives; a temporary such as Bytes("pin-4712") lasts to the end of the full expression that uses
// it.
std::span<const uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(TokenFile, RoundTripKeepsEveryFieldAndNoClearSecret) {
  // The three tokens cover three cases: one with no secrets at all, one with a PIN, big-endian
  // byte order and a serial of non-ASCII 8-bit bytes, and one with a PIN and a storage password
  // that seals the key.
  const std::vector<SoftTokenSpec> specs = {Spec("CR1-0001", "", ""),
                                            Spec("\xC1\xE0-0002", "pin-4711", "", true),
                                            Spec("CR1-0003", "pin-4711", "storage pass")};
  std::vector<TokenRecord> written;
  for (const SoftTokenSpec& spec : specs) written.push_back(MakeTokenRecord(spec));
  const std::string text = FormatTokenFile(written);
  EXPECT_EQ(text.find("pin-4711"), std::string::npos);
  EXPECT_EQ(text.find("storage pass"), std::string::npos);

  std::vector<TokenRecord> read;
  std::string error;
  ASSERT_TRUE(ParseTokenFile(text, read, error)) << error;
  ASSERT_EQ(read.size(), specs.size());
  for (size_t i = 0; i < specs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read[i].serial_number, specs[i].serial_number);
    EXPECT_EQ(read[i].big_endian, specs[i].big_endian);
    EXPECT_EQ(read[i].curve.base_point, specs[i].curve.base_point);
    EXPECT_EQ(read[i].pin.empty(), specs[i].pin.empty());
    // For the first token the stored check and the PIN are both empty, and that must count as a
    // match; for the others the PIN must match the stored hash.
    EXPECT_TRUE(CheckPassword(read[i].pin, Bytes(specs[i].pin)));
    EXPECT_EQ(read[i].Sealed(), !specs[i].storage_password.empty());
    SecretBytes key;
    // Unsealing with an empty password must also succeed for records kept in clear and hand out
    // the clear key, so one loop can check every record.
    ASSERT_TRUE(UnsealPrivateKey(read[i], Bytes(specs[i].storage_password), key));
    EXPECT_EQ(std::vector<uint8_t>(key.span().begin(), key.span().end()), specs[i].private_key);
  }
  EXPECT_FALSE(CheckPassword(read[1].pin, Bytes("pin-4712")));
  SecretBytes key;
  // A wrong storage password gives false and leaves key empty.
  EXPECT_FALSE(UnsealPrivateKey(read[2], Bytes("Storage"), key));
  EXPECT_TRUE(key.empty());
}

TEST(TokenFile, RefusesMalformedFiles) {
  const std::string good = FormatTokenFile({MakeTokenRecord(Spec("CR1-0001", "1234", ""))});
  // Each case replaces one piece of the good file.
  struct Case {
    const char* what;
    std::string from, to;
    const char* error;
  };
  // ASSERT_NE below requires each from to occur in the good file, and only its first occurrence is
  // replaced; the duplicate-section case expects "[token1]" to clash with "[Token1]", so section
  // names are matched without regard to case.
  const Case cases[] = {
      {"no serial number", "SerialNumber=CR1-0001\n", "", "SerialNumber: missing"},
      {"control character in serial", "CR1-0001", "CR1\x01", "SerialNumber: empty"},
      {"odd hex digits", "CurveB=0", "CurveB=", "CurveB: not hexadecimal"},
      {"bad hex digit", "CurveOrder=0", "CurveOrder=G", "CurveOrder: not hexadecimal"},
      {"PIN hash of the wrong length", "PinHash=", "PinHash=00", "PinHash: wrong length"},
      {"PIN group incomplete", "PinSalt=", "Salt=", "PinSalt: missing"},
      {"iterations out of range", "PinIterations=1000", "PinIterations=0", "out of range"},
      {"huge iteration count", "PinIterations=1000", "PinIterations=99999999999", "out of range"},
      {"two curve terms", "CurveTerms=7,6,3", "CurveTerms=7,6", "not one or three numbers"},
      {"terms not descending", "CurveTerms=7,6,3", "CurveTerms=3,6,7", "not a reduction"},
      {"degree out of range", "CurveDegree=163", "CurveDegree=600", "CurveDegree: out of range"},
      {"unknown byte order", "ByteOrder=little", "ByteOrder=middle", "not little or big"},
      {"key given twice", "PrivateKey=", "SealedPrivateKey=00\nPrivateKey=", "either"},
      {"no key", "PrivateKey=", "PublicKey=", "either"},
      {"line outside a section", "[Token1]", "x=1\n[Token1]", "line 3: not a key=value"},
      {"duplicate section", "[Token1]\n", "[Token1]\n[token1]\n", "appears twice"},
      {"duplicate key", "CurveA=1\n", "CurveA=1\nCurveA=0\n", "CurveA appears twice"},
      {"unclosed section", "[Token1]", "[Token1", "bad section line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = good;
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    // The list starts with one record, so the checks below can see that a refused file leaves it
    // as it was.
    std::vector<TokenRecord> tokens(1);
    tokens[0].serial_number = "kept";
    std::string error;
    EXPECT_FALSE(ParseTokenFile(text, tokens, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].serial_number, "kept");
  }
}

TEST(TokenFile, LimitsTheNumberOfTokensAndTheSize) {
  std::string text;
  // Writes kMaxTokens + 1 = 65 empty sections; the expected error is about the count, not about
  // the keys the empty sections lack.
  for (size_t i = 0; i <= kMaxTokens; ++i) text += "[T" + std::to_string(i) + "]\n";
  std::vector<TokenRecord> tokens;
  std::string error;
  EXPECT_FALSE(ParseTokenFile(text, tokens, error));
  EXPECT_NE(error.find("more than"), std::string::npos) << error;
  // One byte over kMaxTokenFileSize and made only of ';' comment lines, so the size is the only
  // thing wrong with it.
  EXPECT_FALSE(ParseTokenFile(std::string(kMaxTokenFileSize + 1, ';'), tokens, error));
  // Comments, blank lines and CR LF line ends are fine; an empty file has no tokens.
  EXPECT_TRUE(ParseTokenFile("; none\r\n\r\n# none\n", tokens, error)) << error;
  EXPECT_TRUE(tokens.empty());
}

TEST(TokenFile, WriterRefusesWhatTheReaderWouldRefuse) {
  // Each spec below breaks one rule of the file: a 256-byte serial, no private key, and a first
  // term of 200 that is not below the degree 163.
  SoftTokenSpec spec = Spec("CR1-0001", "", "");
  spec.serial_number = std::string(kMaxSerialNumberLength + 1, 'A');
  EXPECT_ANY_THROW(MakeTokenRecord(spec));
  spec = Spec("CR1-0001", "", "");
  spec.private_key.clear();
  EXPECT_ANY_THROW(MakeTokenRecord(spec));
  spec = Spec("CR1-0001", "", "");
  spec.curve.k1 = 200;
  EXPECT_ANY_THROW(MakeTokenRecord(spec));
}

}  // namespace
}  // namespace quillon::token::testing

/*
 * Tests the DES block cipher against published known answers in both directions. It also checks
 * CBC mode against a standard example, and checks that CBC refuses data whose length is not a
 * whole number of 8-byte blocks.
 */
#include "foundation/des.h"

#include <gtest/gtest.h>

#include "foundation/tests/tld_test_bytes.h"

namespace quillon {
namespace {

using test::Hex;

// Hex text of one 8-byte key, one plaintext block and one ciphertext block.
struct DesCase {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Known answers of FIPS 46 and the NBS validation tables (initial permutation, variable key,
// S-box tests), plus pairs that differ only in parity bits.
const DesCase kKnownAnswers[] = {
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
    {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
    {"0101010101010101", "0000000000000001", "166B40B44ABA4BD6"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
    {"0101010101010102", "0000000000000000", "869EFD7F9F265A09"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
    {"07A1133E4A0B2686", "0248D43806F67172", "868EBB51CAB4599A"},
    {"3849674C2602319E", "51454B582DDF440A", "7178876E01F19B2A"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58"},
    {"0101010101010101", "0000000000000000", "8CA64DE9C1B123A7"},
    {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},  // parity bits ignored
};

TEST(Des, KnownAnswersEncryptAndDecrypt) {
  for (const DesCase& c : kKnownAnswers) {
    const std::vector<uint8_t> key = Hex(c.key), plain = Hex(c.plain), cipher = Hex(c.cipher);
    // The span has a fixed extent, so the key constructor takes exactly eight bytes.
    TDes des(std::span<const uint8_t, 8>(key.data(), 8));
    uint8_t out[8];
    des.EncryptBlock(plain.data(), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), cipher) << c.key << " " << c.plain;
    // The expected ciphertext is decrypted, not the computed one, so decryption is checked on its
    // own even when encryption is wrong.
    des.DecryptBlock(cipher.data(), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), plain) << c.key << " " << c.cipher;
  }
}

// FIPS 81, CBC example.
TEST(Des, CbcChainsBlocksFromTheVector) {
  const std::vector<uint8_t> key = Hex("0123456789abcdef");
  const std::vector<uint8_t> iv = Hex("1234567890abcdef");
  const std::string text = "Now is the time for all ";
  const std::vector<uint8_t> cipher = Hex("e5c7cdde872bf27c 43e934008c389c0f 683788499a7c05f6");
  TDes des(std::span<const uint8_t, 8>(key.data(), 8));
  // The same vector object serves both calls, so decryption starts from the vector that encryption
  // was given.
  TDes::Block vector;
  std::copy(iv.begin(), iv.end(), vector.begin());

  std::vector<uint8_t> data(text.begin(), text.end());
  // The 24-byte text is three whole blocks, encrypted in place.
  ASSERT_TRUE(des.EncryptCbc(data, vector));
  EXPECT_EQ(data, cipher);
  ASSERT_TRUE(des.DecryptCbc(data, vector));
  EXPECT_EQ(std::string(data.begin(), data.end()), text);
}

TEST(Des, CbcRefusesPartialBlocksAndLeavesThemAlone) {
  const std::vector<uint8_t> key = Hex("0123456789abcdef");
  TDes des(std::span<const uint8_t, 8>(key.data(), 8));
  // Nine bytes is one whole block plus one byte. The comparison with the saved copy checks that
  // the refusal leaves even the first block unchanged.
  std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  const std::vector<uint8_t> before = data;
  EXPECT_FALSE(des.EncryptCbc(data, {}));
  EXPECT_FALSE(des.DecryptCbc(data, {}));
  EXPECT_EQ(data, before);
}

}  // namespace
}  // namespace quillon

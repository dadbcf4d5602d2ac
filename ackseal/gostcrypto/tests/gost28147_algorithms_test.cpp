// The GOST 28147-89 algorithm classes: modes, parameters and what Apply refuses.

#include "gost28147_algorithms.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ackseal/asn1/der_writer.h"
#include "ackseal/gostcrypto/gost34311.h"
#include "ackseal/gostcrypto/gost_sbox.h"
#include "ackseal/gostcrypto/gostcrypto_classes.h"
#include "crypto/gost/gost28147_engine.h"
#include "testsupport/hex.h"

#include "pbe_gost28147.h"

namespace quillon::ackseal {
namespace {

using testing::Hex;

const ByteBuffer kKey = Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const ByteBuffer kIv = Hex("0011223344556677");
const ByteBuffer kPlain = Hex("54686520717569636b2062726f776e20666f78206a756d7073206f7665722e2e");

// Sets the mode and runs one Apply, recording a failure with the class name and mode instead of
// stopping the test, so the caller still gets whatever Apply left in the output, which may be
// empty.
ByteBuffer ApplyIn(TsmAlgorithm& algorithm, int mode, const ByteBuffer& data) {
  ByteBuffer out;
  EXPECT_TRUE(algorithm.SetMode(mode));
  EXPECT_TRUE(algorithm.Apply(data, out)) << algorithm.DisplayName() << " mode " << mode;
  return out;
}

// Gives the algorithm its key, the default table and the initial vector but sets no mode, so every
// caller must still call SetMode before Apply; the refusal test relies on this to check the case
// of no mode.
std::unique_ptr<TGost28147Algorithm> Ready(std::unique_ptr<TGost28147Algorithm> algorithm) {
  EXPECT_TRUE(algorithm->SetKey(kKey));
  EXPECT_TRUE(algorithm->SetSBox(DefaultSBox()));
  EXPECT_TRUE(algorithm->SetIV(kIv));
  return algorithm;
}

// The name labels each loop pass through SCOPED_TRACE and is also compared with "kdp" to skip the
// missing-table check for that class.
struct CipherCase {
  const char* name;
  std::function<std::unique_ptr<TGost28147Algorithm>()> make;
};

// The four classes that encrypt and decrypt go through the same loops; the MAC class is tested on
// its own because it refuses the encrypt mode.
const CipherCase kCiphers[] = {
    {"ecb", [] { return std::make_unique<Tgost28147ecb>(); }},
    {"ofb", [] { return std::make_unique<Tgost28147ofb>(); }},
    {"cbc", [] { return std::make_unique<Tgost28147cbc>(); }},
    {"kdp", [] { return std::make_unique<TUAGOST28147KDP>(); }},
};

TEST(Gost28147Algorithms, DecryptUndoesEncrypt) {
  for (const CipherCase& c : kCiphers) {
    SCOPED_TRACE(c.name);
    auto algorithm = Ready(c.make());
    // kPlain holds 32 bytes, four whole 8-byte blocks, so every mode here can take it in one Apply
    // and the output keeps that length.
    const ByteBuffer cipher = ApplyIn(*algorithm, kModeEncrypt, kPlain);
    EXPECT_NE(cipher, kPlain);
    EXPECT_EQ(cipher.size(), kPlain.size());
    // A second run starts from the initial vector again.
    EXPECT_EQ(ApplyIn(*algorithm, kModeEncrypt, kPlain), cipher);
    // Decryption on the same object also starts again from the initial vector, so it has to give
    // back the plain text exactly.
    EXPECT_EQ(ApplyIn(*algorithm, kModeDecrypt, cipher), kPlain);
    EXPECT_FALSE(algorithm->SetMode(kModeSign));
    EXPECT_FALSE(algorithm->SetMode(kModeHash));
  }
}

TEST(Gost28147Algorithms, ApplyRefusesWhatItCannotProcess) {
  for (const CipherCase& c : kCiphers) {
    SCOPED_TRACE(c.name);
    ByteBuffer out;
    auto no_table = c.make();
    ASSERT_TRUE(no_table->SetKey(kKey));
    ASSERT_TRUE(no_table->SetIV(kIv));
    ASSERT_TRUE(no_table->SetMode(kModeEncrypt));
    // The key derivation class still encrypts with no table set, so only the other three must
    // refuse here.
    if (std::string(c.name) != "kdp") {  // the key derivation falls back on the default table
      EXPECT_FALSE(no_table->Apply(kPlain, out));
    }

    auto no_key = c.make();
    ASSERT_TRUE(no_key->SetSBox(DefaultSBox()));
    ASSERT_TRUE(no_key->SetIV(kIv));
    ASSERT_TRUE(no_key->SetMode(kModeEncrypt));
    EXPECT_FALSE(no_key->Apply(kPlain, out));

    auto ready = Ready(c.make());
    // Ready never sets a mode, so this Apply must fail even though key, table and vector are all
    // present.
    EXPECT_FALSE(ready->Apply(kPlain, out)) << "no mode set";
    ASSERT_TRUE(ready->SetMode(kModeEncrypt));
    // 12 bytes is one and a half blocks; a partial block is refused, and the output is left empty
    // rather than holding the first block.
    EXPECT_FALSE(ready->Apply(std::span<const uint8_t>(kPlain).first(12), out));
    EXPECT_TRUE(out.empty());
  }
  // A missing initial vector is checked only on the cbc class.
  Tgost28147cbc no_iv;
  ASSERT_TRUE(no_iv.SetKey(kKey));
  ASSERT_TRUE(no_iv.SetSBox(DefaultSBox()));
  ASSERT_TRUE(no_iv.SetMode(kModeEncrypt));
  ByteBuffer out;
  EXPECT_FALSE(no_iv.Apply(kPlain, out));
  // The setters check lengths: a 2-byte key and a 9-byte vector are refused, while the 32-byte
  // kKey and 8-byte kIv are accepted above.
  EXPECT_FALSE(no_iv.SetKey(Hex("0001")));
  EXPECT_FALSE(no_iv.SetIV(Hex("0001020304050607ff")));
  ByteBuffer bad_table = DefaultSBox();
  // Table entries are 4-bit values, so 0x10 is one past the largest allowed entry of 15.
  bad_table[0] = 0x10;
  EXPECT_FALSE(no_iv.SetSBox(bad_table));
}

TEST(Gost28147Algorithms, OfbIsAKeyStreamCbcFeedsBackTheCiphertext) {
  // Output feedback: the cipher text is the data XOR a stream that does not depend on the data.
  auto ofb = Ready(std::make_unique<Tgost28147ofb>());
  // Encrypting zeros gives the key stream itself, since 0 XOR s is s; the next run restarts from
  // the vector, so it XORs the same stream.
  const ByteBuffer zeros(kPlain.size());
  const ByteBuffer stream = ApplyIn(*ofb, kModeEncrypt, zeros);
  const ByteBuffer cipher = ApplyIn(*ofb, kModeEncrypt, kPlain);
  for (size_t i = 0; i < kPlain.size(); ++i) EXPECT_EQ(cipher[i], kPlain[i] ^ stream[i]) << i;

  // Feedback: the first block is the data XOR the encrypted initial vector; changing a block
  // changes every later one.
  auto ecb = Ready(std::make_unique<Tgost28147ecb>());
  // ECB encryption of the 8-byte vector gives the block that the first cbc block is XORed with.
  const ByteBuffer encrypted_iv = ApplyIn(*ecb, kModeEncrypt, kIv);
  auto cbc = Ready(std::make_unique<Tgost28147cbc>());
  const ByteBuffer feedback = ApplyIn(*cbc, kModeEncrypt, kPlain);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(feedback[i], kPlain[i] ^ encrypted_iv[i]) << i;
  ByteBuffer changed = kPlain;
  // Byte 9 lies in the second block: the first 8 output bytes must stay the same, and the feedback
  // carries the change on to byte 24 in the fourth block.
  changed[9] ^= 1;
  const ByteBuffer feedback2 = ApplyIn(*cbc, kModeEncrypt, changed);
  EXPECT_EQ(ByteBuffer(std::span<const uint8_t>(feedback2).first(8)),
            ByteBuffer(std::span<const uint8_t>(feedback).first(8)));
  EXPECT_NE(feedback2[24], feedback[24]);
}

TEST(Gost28147Algorithms, MacOfWholeBlocksInModeSixOnly) {
  // The MAC needs only a key and a table; no initial vector is set.
  Tgost28147mac mac;
  ASSERT_TRUE(mac.SetKey(kKey));
  ASSERT_TRUE(mac.SetSBox(DefaultSBox()));
  EXPECT_FALSE(mac.SetMode(kModeEncrypt));
  const ByteBuffer tag = ApplyIn(mac, kModeSign, kPlain);
  EXPECT_EQ(tag.size(), 4u);
  EXPECT_EQ(ApplyIn(mac, kModeSign, kPlain), tag);
  // Flipping the top bit of the first and the last byte shows that both the first and the last
  // block affect the 4-byte tag.
  for (size_t i : {0, 31}) {
    ByteBuffer changed = kPlain;
    changed[i] ^= 0x80;
    EXPECT_NE(ApplyIn(mac, kModeSign, changed), tag) << "byte " << i;
  }
  ByteBuffer out;
  // Empty input and 7 bytes, less than one block, are both refused.
  EXPECT_FALSE(mac.Apply({}, out));
  EXPECT_FALSE(mac.Apply(std::span<const uint8_t>(kPlain).first(7), out));
}

TEST(Gost28147Algorithms, KdpKeyIsTheHashOfMaterialAndExtraData) {
  const ByteBuffer material = ByteBuffer::FromText("key material");
  const ByteBuffer extra = ByteBuffer::FromText("extra");
  // The expected key is the hash of the material followed by the extra data, in that order.
  ByteBuffer input = material;
  input.Append(extra);
  TaGOST34311 hash;
  ASSERT_TRUE(hash.SetMode(kModeHash));
  ByteBuffer derived;
  ASSERT_TRUE(hash.Apply(input, derived));

  Tgost28147ecb ecb;
  // The hash digest is 32 bytes, the same length as a key, so it can be set directly as the ECB
  // key.
  ASSERT_TRUE(ecb.SetKey(derived));
  ASSERT_TRUE(ecb.SetSBox(DefaultSBox()));
  const ByteBuffer expected = ApplyIn(ecb, kModeEncrypt, kPlain);

  TUAGOST28147KDP kdp;  // no table set: the default one
  ASSERT_TRUE(kdp.SetKey(material));
  kdp.SetExtraData(extra);
  // The derivation class must match ECB under the derived key, which shows it hashes material plus
  // extra data and then encrypts block by block.
  EXPECT_EQ(ApplyIn(kdp, kModeEncrypt, kPlain), expected);
  // With no extra data the hash input changes, so the derived key and the output differ.
  kdp.SetExtraData({});
  EXPECT_NE(ApplyIn(kdp, kModeEncrypt, kPlain), expected);
}

TEST(Gost28147Algorithms, IdentifiersAndParametersRoundTrip) {
  // Registration is what lets DecodeAlgorithmIdentifier map these identifiers to classes.
  RegisterGostCryptoClasses();
  struct Case {
    const char* name;
    ByteBuffer encoding;
    bool decodes;
  };
  // Each decodable encoding must re-encode to the same bytes, so NULL and absent parameters are
  // kept apart; a 7-byte vector and a PBE parameter with no count or a zero count must not decode.
  const Case cases[] = {
      {"ecb NULL", Hex("300d06092b06010401ae0a0301 0500"), true},
      {"ecb absent", Hex("300b06092b06010401ae0a0301"), true},
      {"ofb IV", Hex("301506092b06010401ae0a0302 04080011223344556677"), true},
      {"cbc IV", Hex("301506092b06010401ae0a0303 04080011223344556677"), true},
      {"cbc NULL", Hex("300d06092b06010401ae0a0303 0500"), true},
      {"cbc short IV", Hex("301406092b06010401ae0a0303 040700112233445566"), false},
      {"mac NULL", Hex("300d06092b06010401ae0a0304 0500"), true},
      {"pbe", Hex("301706092b06010401ae0a030a 300a0404a1b2c3d402020800"), true},
      {"pbe no count", Hex("301306092b06010401ae0a030a 30060404a1b2c3d4"), false},
      {"pbe zero count", Hex("301606092b06010401ae0a030a 30090404a1b2c3d4020100"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t pos = 0;
    std::unique_ptr<TsmAlgorithm> algorithm = DecodeAlgorithmIdentifier(c.encoding, pos);
    ASSERT_EQ(algorithm != nullptr, c.decodes);
    if (!algorithm) continue;
    // A successful decode consumes the whole encoding and moves pos to its end.
    EXPECT_EQ(pos, c.encoding.size());
    EXPECT_EQ(algorithm->Encode(), c.encoding);
  }

  size_t pos = 0;
  // cases[7] is the "pbe" entry, so reordering the table above breaks this check.
  auto pbe = DecodeAlgorithmIdentifier(cases[7].encoding, pos);
  auto* pbe_class = dynamic_cast<Ta12pGOST28147*>(pbe.get());
  ASSERT_NE(pbe_class, nullptr);
  EXPECT_EQ(pbe_class->Salt(), Hex("a1b2c3d4"));
  EXPECT_EQ(pbe_class->Iterations(), 2048);
}

}  // namespace
}  // namespace quillon::ackseal

// The PKCS #12 key derivation, checked against OpenSSL's over the same hash, and the password-based
// GOST 28147-89 class built on it.

#include "pkcs12_kdf.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>

#include <memory>
#include <string>
#include <vector>

#include "ackseal/gostcrypto/gost34311.h"
#include "ackseal/gostcrypto/gost_sbox.h"
#include "testsupport/hex.h"

#include "gost28147_algorithms.h"
#include "pbe_gost28147.h"

namespace quillon::ackseal {
namespace {

using testing::Hex;

// An OpenSSL digest as a hash primitive, so that the derivation can be compared with OpenSSL's.
class EvpHash : public THashPrimitive {
 public:
  // Adapts an OpenSSL digest to THashPrimitive, so that Pkcs12DeriveKey runs over the very hash
  // that PKCS12_key_gen_uni is given and any mismatch lies in the derivation itself.
  explicit EvpHash(const EVP_MD* md) : md_(md) {}
  uint16_t Oid() const override { return kUnknownOid; }
  // The digest's block size is the v of the derivation: 64 bytes for SHA-1 and 128 for SHA-512.
  int BlockLength() const override { return EVP_MD_get_block_size(md_); }
  int HashSize() const override { return EVP_MD_get_size(md_); }
  std::string ShortName() const override { return EVP_MD_get0_name(md_); }
  bool HashInit() override {
    // Each HashInit frees any previous context and starts a fresh one, so the derivation can
    // restart the hash for every iteration.
    ctx_.reset(EVP_MD_CTX_new());
    return ctx_ && EVP_DigestInit_ex(ctx_.get(), md_, nullptr) == 1;
  }
  bool HashUpdate(std::span<const uint8_t> data) override {
    return ctx_ && EVP_DigestUpdate(ctx_.get(), data.data(), data.size()) == 1;
  }
  bool HashFinal(ByteBuffer& hash) override {
    ByteBuffer out(static_cast<size_t>(HashSize()));
    // The output is sized from HashSize, and hash is left untouched when finishing fails.
    if (!ctx_ || EVP_DigestFinal_ex(ctx_.get(), out.data(), nullptr) != 1) return false;
    hash = std::move(out);
    return true;
  }

 private:
  const EVP_MD* md_;
  // The context is null until the first HashInit, so HashUpdate or HashFinal called before it
  // return false.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_{nullptr, &EVP_MD_CTX_free};
};

TEST(Pkcs12Kdf, MatchesOpenSsl) {
  struct Case {
    const EVP_MD* md;
    const char* password;
    size_t salt_size;
    uint8_t purpose;
    int iterations;
    size_t size;
  };
  // The cases cover each purpose byte, 1 to 1000 iterations, an empty password, an empty salt, and
  // outputs longer than one hash, such as 100 bytes, which takes five 20-byte SHA-1 blocks.
  const Case cases[] = {
      {EVP_sha1(), "smeg", 8, kPkcs12KeyMaterial, 1, 24},
      {EVP_sha1(), "queeg", 8, kPkcs12InitialVector, 1000, 8},
      {EVP_sha1(), "", 8, kPkcs12MacKey, 2, 20},
      {EVP_sha1(), "long enough to fill more than one block of sixty-four bytes", 70,
       kPkcs12KeyMaterial, 3, 100},  // several output blocks: I is updated with carries
      {EVP_sha512(), "password", 0, kPkcs12KeyMaterial, 2, 150},  // v = 128 as for GOST 34.311
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(EVP_MD_get0_name(c.md)) + " '" + c.password + "'");
    std::vector<uint8_t> salt(c.salt_size);
    // The salt starts at 0xF0 and falls by 3 per byte (0xF0, 0xED, 0xEA, ...); at 70 bytes it ends
    // at 33 without wrapping.
    for (size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<uint8_t>(0xF0 - 3 * i);
    // Both sides get the same encoded password bytes, so this test compares only the derivation;
    // the encoding is checked on its own below.
    ByteBuffer password = Pkcs12Password(c.password);

    std::vector<uint8_t> expected(c.size);
    ASSERT_EQ(PKCS12_key_gen_uni(password.data(), static_cast<int>(password.size()), salt.data(),
                                 static_cast<int>(salt.size()), c.purpose, c.iterations,
                                 static_cast<int>(c.size), expected.data(), c.md),
              1);
    EvpHash hash(c.md);
    ByteBuffer out;
    ASSERT_TRUE(Pkcs12DeriveKey(hash, password, salt, c.iterations, c.purpose, c.size, out));
    EXPECT_EQ(testing::HexOf(out), testing::HexOf(expected));
  }
  EvpHash hash(EVP_sha1());
  ByteBuffer out;
  // Zero iterations must be refused.
  EXPECT_FALSE(Pkcs12DeriveKey(hash, Pkcs12Password("x"), {}, 0, kPkcs12KeyMaterial, 8, out));
}

TEST(Pkcs12Kdf, PasswordBecomesBigEndianUtf16WithTerminator) {
  // Each character becomes two big-endian bytes, followed by a two-byte zero: "ab" gives 00 61 00
  // 62 00 00.
  EXPECT_EQ(Pkcs12Password("ab"), Hex("0061 0062 0000"));
  EXPECT_EQ(Pkcs12Password(""), Hex("0000"));
  EXPECT_EQ(Pkcs12Password("\x80"), Hex("20ac 0000")) << "the euro sign of windows-1252";
}

TEST(PasswordBasedGost28147, IsFeedbackModeUnderTheDerivedKeyAndVector) {
  const ByteBuffer salt = Hex("0102030405060708");
  const ByteBuffer plain = ByteBuffer::FromText("sixteen bytes!!!and sixteen more");

  TaGOST34311 hash;
  ASSERT_TRUE(hash.SetMode(kModeHash));
  ByteBuffer key, iv;
  // The 32-byte key and the 8-byte vector come from the same password, salt and count and differ
  // only in the purpose byte.
  ASSERT_TRUE(
      Pkcs12DeriveKey(hash, Pkcs12Password("secret"), salt, 5, kPkcs12KeyMaterial, 32, key));
  ASSERT_TRUE(
      Pkcs12DeriveKey(hash, Pkcs12Password("secret"), salt, 5, kPkcs12InitialVector, 8, iv));
  Tgost28147cbc cbc;
  // This reference cipher text is built by hand from the derived key and vector, and the
  // password-based class must match it byte for byte.
  ASSERT_TRUE(cbc.SetKey(key) && cbc.SetIV(iv) && cbc.SetSBox(DefaultSBox()));
  ASSERT_TRUE(cbc.SetMode(kModeEncrypt));
  ByteBuffer expected;
  ASSERT_TRUE(cbc.Apply(plain, expected));

  Ta12pGOST28147 pbe;
  pbe.SetPassword("secret");
  ASSERT_TRUE(pbe.SetParameters(salt, 5));
  ASSERT_TRUE(pbe.SetMode(kModeEncrypt));
  ByteBuffer cipher;
  ASSERT_TRUE(pbe.Apply(plain, cipher));
  EXPECT_EQ(cipher, expected);

  ASSERT_TRUE(pbe.SetMode(kModeDecrypt));
  ByteBuffer back;
  ASSERT_TRUE(pbe.Apply(cipher, back));
  EXPECT_EQ(back, plain);

  // A password that differs only in case must derive another key, so decrypting with it no longer
  // gives the plain text back.
  ASSERT_TRUE(pbe.SetKey(ByteBuffer::FromText("Secret")));
  ASSERT_TRUE(pbe.Apply(cipher, back));
  EXPECT_NE(back, plain);

  Ta12pGOST28147 no_password;
  ASSERT_TRUE(no_password.SetParameters(salt, 5));
  ASSERT_TRUE(no_password.SetMode(kModeEncrypt));
  // Without SetPassword, Apply refuses; SetParameters also refuses zero iterations.
  EXPECT_FALSE(no_password.Apply(plain, cipher));
  EXPECT_FALSE(no_password.SetParameters(salt, 0));
}

}  // namespace
}  // namespace quillon::ackseal

/*
 * Tests the MD5 hash and HMAC-MD5 against published vectors and against their own one-shot
 * results. Md5Hex and Md5Sum hash a whole text, while TMd5 takes Update calls until Final and can
 * be Reset for a new message. The HMAC tests compare HmacMd5Hex results across keys near the
 * 64-byte block size.
 */
#include "foundation/md5.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/hmac_md5.h"
#include "foundation/tests/tld_test_bytes.h"

namespace quillon {
namespace {

struct Md5Case {
  const char* text;
  const char* digest;
};

// RFC 1321, appendix A.5.
const Md5Case kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, Rfc1321TestSuite) {
  for (const Md5Case& c : kRfc1321) EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text;
}

TEST(Md5, SelfCheckPasses) {
  EXPECT_TRUE(Md5SelfCheck());
}

// Splitting the input at every point exercises the partial-block buffering, including the
// padding block of lengths 56 to 63 that needs a second compression.
TEST(Md5, IncrementalUpdatesMatchOneShot) {
  // 200 bytes whose values step by 7 and wrap through the char range, so the input is not uniform.
  std::string text;
  for (int i = 0; i < 200; ++i) text += static_cast<char>(i * 7 + 3);
  // The lengths sit around the 64-byte block: 55 still fits its padding in one block, while 64,
  // 65, 119 and 128 cross one or two block boundaries.
  for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 128u, 200u}) {
    const std::string whole = text.substr(0, length);
    const Md5Digest expected = Md5Sum(whole);
    // split runs from 0 up to length, so both an empty first update and an empty second update are
    // covered.
    for (size_t split = 0; split <= length; ++split) {
      TMd5 md5;
      md5.Update(whole.substr(0, split));
      md5.Update(whole.substr(split));
      ASSERT_EQ(md5.Final(), expected) << "length " << length << " split " << split;
    }
  }
}

TEST(Md5, ResetAfterFinalStartsAgain) {
  TMd5 md5;
  md5.Update(std::string_view("junk"));
  md5.Final();
  // Reset after Final must clear the leftover block and the finished state; after it, the digest
  // of abc matches the one-shot result.
  md5.Reset();
  md5.Update(std::string_view("abc"));
  EXPECT_EQ(DigestToHex(md5.Final()), "900150983cd24fb0d6963f7d28e17f72");
}

// Turns a hex string into raw bytes, for keys that are not printable.
std::string Bytes(const char* hex) {
  std::vector<uint8_t> b = test::Hex(hex);
  return std::string(b.begin(), b.end());
}

struct HmacCase {
  std::string key;
  std::string text;
  const char* digest;
};

TEST(HmacMd5, Rfc2104AndRfc2202Vectors) {
  // Seven key and text pairs with their expected HMAC-MD5 digests; the two 80-byte keys are longer
  // than the 64-byte block.
  const HmacCase cases[] = {
      {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
      {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
      {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
      {Bytes("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
       "697eaf0aca3a3aea3a75164746ffaa79"},
      {std::string(16, '\x0c'), "Test With Truncation", "56461ef2342edc00f9bab995690efd4c"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {std::string(80, '\xaa'),
       "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "6f630fad67cda0ee1fb1f562db3aa53e"},
  };
  for (const HmacCase& c : cases) EXPECT_EQ(HmacMd5Hex(c.key, c.text), c.digest) << c.text;
}

TEST(HmacMd5, KeyLengthBoundaries) {
  const std::string text = "challenge <1896.697170952@postoffice.example.net>";
  // A 65-byte key is one byte over the block size, so HMAC must first replace it with its 16-byte
  // MD5 digest. Feeding that digest in as the key therefore gives the same result.
  const std::string key65(65, 'k');
  const Md5Digest hashed = Md5Sum(key65);
  EXPECT_EQ(HmacMd5Hex(key65, text), HmacMd5Hex(std::string(hashed.begin(), hashed.end()), text));

  // A key of exactly 64 bytes is used as it is, not hashed.
  const std::string key64(64, 'k');
  const Md5Digest hashed64 = Md5Sum(key64);
  EXPECT_NE(HmacMd5Hex(key64, text),
            HmacMd5Hex(std::string(hashed64.begin(), hashed64.end()), text));

  // An empty key is a block of zero bytes, and an empty text adds nothing to the inner hash.
  EXPECT_EQ(HmacMd5Hex("", text), HmacMd5Hex(std::string(64, '\0'), text));
  EXPECT_EQ(HmacMd5Hex("", ""), "74e6f7298a9c2d168935f58c001bad88");
}

}  // namespace
}  // namespace quillon

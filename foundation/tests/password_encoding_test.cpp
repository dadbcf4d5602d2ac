/*
 * Checks the two stored password forms. The first is the DES-CBC form, written as base64 of padded
 * 8-byte blocks. The second is the scrambled proxy form, written in xxencode behind a complemented
 * length header. Each form is tested against fixed strings, round trips and hand-built damaged
 * inputs, and every damaged input must decode to an empty string. Calls without a key argument use
 * the current keys, so the key-setting test restores the defaults before it ends and later tests
 * run on the default key.
 */
#include "foundation/password_encoding.h"

#include <gtest/gtest.h>

#include "foundation/des.h"
#include "foundation/error.h"
#include "foundation/mime_coder.h"

namespace quillon {
namespace {

// Stored forms written with the default key, checked against an independent DES-CBC.
TEST(StoredPassword, KnownFormsWithTheDefaultKey) {
  // Each pair is checked both ways, so these strings pin both the key and the padding rule; even
  // the empty password yields a full 12-character form.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "Sga5y3rxeiw="},
      {"secret", "rL6Awf2WcOM="},
      {"password", "QO04VXbMbrfbYRZ2dMDA7L=="},
  };
  for (const auto& [clear, stored] : cases) {
    EXPECT_EQ(EncryptPassword(clear, kDefaultPasswordKeys), stored);
    EXPECT_EQ(DecryptPassword(stored, kDefaultPasswordKeys), clear);
  }
}

// A whole block of padding follows a password of a multiple of 8 bytes.
TEST(StoredPassword, RoundTripAndLength) {
  // The expected size is the base64 length of the padded ciphertext. One or 7 bytes pad to 8 and
  // encode to 12 characters, 8 to 15 bytes pad to 16 and give 24, and 16 bytes pad to 24 and give
  // 32. The last case is built with an explicit length so its leading zero byte stays inside the
  // password.
  const std::pair<std::string, size_t> cases[] = {
      {"a", 12},
      {"1234567", 12},
      {"12345678", 24},
      {"123456789012345", 24},
      {"1234567890123456", 32},
      {std::string("\0\x01\xFF zero inside", 15), 24},
  };
  for (const auto& [clear, length] : cases) {
    const std::string stored = EncryptPassword(clear);
    EXPECT_EQ(stored.size(), length) << clear;
    EXPECT_EQ(DecryptPassword(stored), clear);
  }
}

// Encrypts the given bytes in place with the default DES key and base64-encodes them. The eight
// bytes passed in become the decrypted block, so a test controls exactly which padding byte the
// decryptor sees.
std::string StoredBlocks(std::vector<uint8_t> plain) {
  TDes(kDefaultPasswordKeys.des_key).EncryptCbc(plain, {});
  return Base64Coder().Encode(plain);
}

TEST(StoredPassword, InvalidFormsGiveEmpty) {
  struct Case {
    const char* what;
    std::string stored;
  };
  // Each form fails at a different stage: base64 decoding, a decoded length of zero or not a
  // multiple of 8 (12 and 7 bytes), or a final padding byte that is not a usable count, as 0 and 9
  // are.
  const Case cases[] = {
      {"empty", ""},
      {"not base64", "not base64!"},
      {"decodes to nothing", "===="},
      {"12 bytes", Base64Coder().Encode(std::string(12, 'x'))},
      {"7 bytes", Base64Coder().Encode(std::string(7, 'x'))},
      {"last byte 0", StoredBlocks({'a', 'b', 'c', 'd', 'e', 'f', 'g', 0})},
      {"last byte 9", StoredBlocks({'a', 'b', 'c', 'd', 'e', 'f', 'g', 9})},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecryptPassword(c.stored, kDefaultPasswordKeys), "") << c.what;
  // Only the last padding byte counts.
  EXPECT_EQ(
      DecryptPassword(StoredBlocks({'a', 'b', 'c', 'd', 'e', 'f', 9, 2}), kDefaultPasswordKeys),
      "abcdef");
}

TEST(StoredPassword, OrKeepReturnsClearTextUnchanged) {
  EXPECT_EQ(DecryptPasswordOrKeep("relay pass"), "relay pass");
  EXPECT_EQ(DecryptPasswordOrKeep(""), "");
  EXPECT_EQ(DecryptPasswordOrKeep(EncryptPassword("hidden")), "hidden");
}

// The default-key calls read the current keys, so the test first asserts that it starts from the
// defaults. Forms made with other keys must then differ from the default ones, and the scrambled
// form must not unscramble to the password under the default mask.
TEST(PasswordKeys, TheSettingDrivesEveryEncoding) {
  const PasswordKeys other{{1, 2, 3, 4, 5, 6, 7, 8}, 0x11};
  ASSERT_EQ(CurrentPasswordKeys().des_key, kDefaultPasswordKeys.des_key);
  ASSERT_EQ(CurrentPasswordKeys().proxy_mask, kDefaultPasswordKeys.proxy_mask);

  const std::string stored = EncryptPassword("pw", other);
  const std::string scrambled = ScramblePassword("pw", other);
  EXPECT_NE(stored, EncryptPassword("pw"));
  EXPECT_NE(scrambled, ScramblePassword("pw"));
  EXPECT_NE(UnscramblePassword(scrambled), "pw");

  // Once the other keys are current, the one-argument calls decrypt and unscramble the forms that
  // were made with them.
  SetCurrentPasswordKeys(other);
  EXPECT_EQ(DecryptPassword(stored), "pw");
  EXPECT_EQ(UnscramblePassword(scrambled), "pw");
  // Restoring the defaults here keeps later tests, which rely on the default key, unaffected; the
  // last check confirms that the restore took effect.
  SetCurrentPasswordKeys(kDefaultPasswordKeys);
  EXPECT_EQ(EncryptPassword("pw"), EncryptPassword("pw", kDefaultPasswordKeys));
}

TEST(ProxyPassword, KnownFormAndRoundTrips) {
  // Header ~3 = FC FF FF FF, then "cba" XORed with A7, in the xxencode alphabet.
  EXPECT_EQ(ScramblePassword("abc", kDefaultPasswordKeys), "zDzzzwH3lU++");
  EXPECT_EQ(UnscramblePassword("zDzzzwH3lU++", kDefaultPasswordKeys), "abc");
  EXPECT_EQ(ScramblePassword(""), "");

  // Builds n bytes valued i*13+1, wrapping modulo 256 as char. For n of 100 and more this includes
  // a zero byte at i = 59, since 59*13+1 = 768, so the round trip must carry embedded zeros. 250
  // is the largest length accepted.
  for (size_t n : {1u, 2u, 3u, 100u, 250u}) {
    std::string clear;
    for (size_t i = 0; i < n; ++i) clear += static_cast<char>(i * 13 + 1);
    EXPECT_EQ(UnscramblePassword(ScramblePassword(clear)), clear) << n;
  }
}

// 251 bytes is one past the limit. The error text is compared whole, so the password itself must
// not appear in it.
TEST(ProxyPassword, TooLongIsRefusedWithoutShowingIt) {
  const std::string clear(251, 'S');
  try {
    ScramblePassword(clear);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Password is too long (more than 250 bytes)");
  }
}

// Builds a scrambled form by hand: the header word written low byte first, then the tail bytes,
// all xxencoded. The tail is not masked, which does not matter here, because each case fails on
// the header or on how many bytes follow it.
std::string Scrambled(uint32_t header, std::vector<uint8_t> tail) {
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8),
                                static_cast<uint8_t>(header >> 16),
                                static_cast<uint8_t>(header >> 24)};
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return TMimeCoder(MimeKind::Xxencode).Encode(bytes);
}

TEST(ProxyPassword, InvalidFormsGiveEmpty) {
  struct Case {
    const char* what;
    std::string form;
  };
  // Header 0 complements to 0xFFFFFFFF, a negative length when read as signed. ~10 names 10 bytes
  // while only 3 follow. ~251 names more than the 250-byte limit even though 251 bytes are
  // present.
  const Case cases[] = {
      {"empty", ""},
      {"not xxencode", "ab=c"},
      {"shorter than the header", "++++"},
      {"decodes to nothing", "++"},
      {"length 251", Scrambled(~251u, std::vector<uint8_t>(251, 'x'))},
      {"negative length", Scrambled(0, {1, 2, 3})},
      {"more bytes named than held", Scrambled(~10u, {1, 2, 3})},
  };
  for (const Case& c : cases) EXPECT_EQ(UnscramblePassword(c.form), "") << c.what;
}

}  // namespace
}  // namespace quillon

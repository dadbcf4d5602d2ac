/*
 * Tests conversion between Unix seconds and ASN.1 times: UTCTime is chosen for 1950 to 2049 and
 * GeneralizedTime outside that range, only the exact YYMMDDHHMMSSZ or YYYYMMDDHHMMSSZ forms
 * convert, and ReadTime accepts only the two time tags.
 */
#include "ackseal/asn1/der_time.h"

#include <gtest/gtest.h>

#include "ackseal/asn1/der_tags.h"
#include "foundation/error.h"
#include "testsupport/hex.h"

namespace quillon::ackseal {
namespace {

using testing::Hex;
using testing::HexOf;

// -631152000 is 1950-01-01 00:00:00, since 20 years hold 5 leap days: (20*365+5)*86400 =
// 631152000. It is the first UTCTime second, and one second earlier switches to GeneralizedTime;
// likewise 2524608000 is 2050-01-01. 951782400 checks 2000-02-29.
TEST(DerTime, WritesUtcTimeFrom1950To2049) {
  const struct {
    int64_t seconds;
    uint8_t tag;
    const char* text;
  } cases[] = {
      {0, kTagUtcTime, "700101000000Z"},
      {-631152000, kTagUtcTime, "500101000000Z"},
      {-631152001, kTagGeneralizedTime, "19491231235959Z"},
      {2524607999, kTagUtcTime, "491231235959Z"},
      {2524608000, kTagGeneralizedTime, "20500101000000Z"},
      {951782400, kTagUtcTime, "000229000000Z"},
      {253402300799, kTagGeneralizedTime, "99991231235959Z"},
  };
  for (const auto& c : cases) {
    const Asn1Time t = TimeOf(c.seconds);
    EXPECT_EQ(t.tag, c.tag) << c.seconds;
    EXPECT_EQ(t.text, c.text) << c.seconds;
    EXPECT_EQ(TimeToUnixSeconds(t.tag, t.text), c.seconds) << c.text;
    const ByteBuffer enc = EncodeTime(c.seconds);
    EXPECT_EQ(enc[0], c.tag);
    size_t pos = 0;
    Asn1Time back;
    ASSERT_TRUE(ReadTime(enc, pos, back));
    EXPECT_EQ(back.text, c.text);
  }
  // One second after 9999-12-31 23:59:59 needs a five-digit year, so encoding throws.
  EXPECT_THROW(EncodeTime(253402300800), Error);
}

// UTCTime year 49 maps to 2049 and 50 to 1950. The refused rows show the strict form: valid month,
// day (no 29 February in 2001), hour, minute and second ranges, seconds present, an uppercase Z,
// no offset or fraction, and each tag paired with its own digit count.
TEST(DerTime, ConvertsOnlyTheExactForms) {
  const struct {
    uint8_t tag;
    const char* text;
    std::optional<int64_t> seconds;
  } cases[] = {
      {kTagUtcTime, "991231235959Z", 946684799},
      {kTagUtcTime, "491231235959Z", 2524607999},
      {kTagUtcTime, "500101000000Z", -631152000},
      {kTagGeneralizedTime, "16010101000000Z", -11644473600},
      {kTagUtcTime, "010229000000Z", std::nullopt},  // not a leap year
      {kTagUtcTime, "991331000000Z", std::nullopt},
      {kTagUtcTime, "991200000000Z", std::nullopt},
      {kTagUtcTime, "991231240000Z", std::nullopt},
      {kTagUtcTime, "991231236000Z", std::nullopt},
      {kTagUtcTime, "991231235960Z", std::nullopt},
      {kTagUtcTime, "9912312359Z", std::nullopt},
      {kTagUtcTime, "991231235959+0000", std::nullopt},
      {kTagUtcTime, "99123123595 Z", std::nullopt},
      {kTagUtcTime, "991231235959z", std::nullopt},
      {kTagUtcTime, "20500101000000Z", std::nullopt},
      {kTagGeneralizedTime, "991231235959Z", std::nullopt},
      {kTagGeneralizedTime, "20500101000000.5Z", std::nullopt},
      {kTagIa5String, "991231235959Z", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeToUnixSeconds(c.tag, c.text), c.seconds) << c.text;
  }
  // The 1601 start of GeneralizedTime maps to 0, and the Unix epoch maps to kFileTimeUnixEpoch.
  EXPECT_EQ(TimeToFileTime(kTagUtcTime, "700101000000Z"), kFileTimeUnixEpoch);
  EXPECT_EQ(TimeToFileTime(kTagGeneralizedTime, "16010101000000Z"), 0);
}

TEST(DerTime, ReadsOnlyTimeTags) {
  size_t pos = 0;
  Asn1Time t;
  const ByteBuffer printable = Hex("13 02 34 39");
  // A PrintableString is refused even though its text looks like a year, and the position stays at
  // 0.
  EXPECT_FALSE(ReadTime(printable, pos, t));
  EXPECT_EQ(pos, 0u);
  // The text is kept even when it does not convert.
  const ByteBuffer odd = Hex("17 03 41 42 43");
  ASSERT_TRUE(ReadTime(odd, pos, t));
  EXPECT_EQ(t.tag, kTagUtcTime);
  EXPECT_EQ(t.text, "ABC");
}

}  // namespace
}  // namespace quillon::ackseal

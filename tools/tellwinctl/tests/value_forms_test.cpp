// The text forms of record values: what is shown reads back to the same value, and what does not
// fit is refused with a usage error.
#include <gtest/gtest.h>

#include "tools/tellwinctl/errors.h"
#include "tools/tellwinctl/value_forms.h"

namespace quillon::tellwinctl {
namespace {

TEST(ValueForms, Numbers) {
  EXPECT_EQ(ParseInt("42", "f"), 42);
  EXPECT_EQ(ParseInt("-2147483648", "f"), INT32_MIN);
  EXPECT_EQ(ParseInt("0x1F", "f"), 31);
  // Both the hex and the decimal form of the all-ones word give -1, because values above INT32_MAX
  // are kept as their 32-bit pattern.
  EXPECT_EQ(ParseInt("0xFFFFFFFF", "f"), -1);
  EXPECT_EQ(ParseInt("4294967295", "f"), -1);
  // "4294967296" is one past 32 bits, "-2147483649" is one below INT32_MIN, and "0x" has no digits
  // after the prefix.
  for (const char* bad : {"", "abc", "12a", "4294967296", "-2147483649", "0x", "1.5"})
    EXPECT_THROW(ParseInt(bad, "f"), TUsageError) << bad;
  EXPECT_TRUE(ParseBool("Yes", "f"));
  EXPECT_FALSE(ParseBool("off", "f"));
  EXPECT_THROW(ParseBool("maybe", "f"), TUsageError);
}

TEST(ValueForms, TimesAreUtc) {
  // 0 means never, so it has no text form at all.
  EXPECT_FALSE(FormatTime(0).has_value());
  EXPECT_EQ(FormatTime(86400), "1970-01-02T00:00:00Z");
  // 951827696 is 11016 whole days (951782400 seconds) plus 45296 seconds, which is 12:34:56. The
  // day is the leap day of 2000.
  EXPECT_EQ(FormatTime(951827696), "2000-02-29T12:34:56Z");
  // The field is 32 bits wide and read unsigned: beyond 2038.
  EXPECT_EQ(FormatTime(4102444800u), "2100-01-01T00:00:00Z");

  struct Case {
    const char* text;
    int64_t seconds;
  };
  // "2000-02-29 12:34" leaves out the seconds, so it gives 951827696 - 56 = 951827640.
  // "1700000000" has no "-", so it is read as a plain number of seconds.
  const Case cases[] = {
      {"2000-02-29 12:34:56", 951827696},
      {"2000-02-29T12:34:56Z", 951827696},
      {"2000-02-29 12:34", 951827640},
      {"1970-01-02", 86400},
      {"2100-01-01", 4102444800},
      {"1700000000", 1700000000},
      {"never", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    // ParseTime returns int32_t, and 4102444800 does not fit in it. Casting to uint32_t reads the
    // same bits back unsigned, so the result can be compared with the 64-bit expectation.
    EXPECT_EQ(static_cast<uint32_t>(ParseTime(c.text, "f")), c.seconds) << c.text;
  }
  // 2001 is not a leap year, 24 is past the last hour, 1969 falls before the epoch, and 2200 lies
  // beyond the 32-bit range.
  for (const char* bad : {"2001-02-29", "2000-13-01", "2000-01-01 24:00", "2000-01-01x",
                          "1969-12-31", "2000-01-01 10:00:00 extra", "2200-01-01"}) {
    EXPECT_THROW(ParseTime(bad, "f"), TUsageError) << bad;
  }

  EXPECT_EQ(FormatTimeOfDay(7200), "02:00:00");
  EXPECT_EQ(ParseTimeOfDay("02:00", "f"), 7200);
  EXPECT_EQ(ParseTimeOfDay("23:59:59", "f"), 86399);
  // A text without a colon is taken as a count of seconds.
  EXPECT_EQ(ParseTimeOfDay("900", "f"), 900);
  // "86400" is one past the last second of a day.
  for (const char* bad : {"24:00", "12:60", "86400", "1:2:3:4", "12:", "ab:cd"})
    EXPECT_THROW(ParseTimeOfDay(bad, "f"), TUsageError) << bad;
}

TEST(ValueForms, WeightsCoverEveryIndex) {
  // Indexes 0 to 3 stand for +1 to +4, and indexes 4 to 7 for -1 to -4.
  const char* weights[] = {"+1", "+2", "+3", "+4", "-1", "-2", "-3", "-4"};
  for (int index = 0; index < 8; ++index) {
    EXPECT_EQ(FormatWeight(index), weights[index]);
    EXPECT_EQ(ParseWeight(weights[index], "f"), index);
  }
  // A weight without "+" counts as positive, so "3" gives index 2.
  EXPECT_EQ(ParseWeight("3", "f"), 2);
  for (const char* bad : {"0", "5", "-5", "+", "x"})
    EXPECT_THROW(ParseWeight(bad, "f"), TUsageError) << bad;
}

TEST(ValueForms, RightsLettersAndLists) {
  // Bit 0 shows as "A" and bit 6 as "S"; every clear bit shows as "-".
  EXPECT_EQ(FormatLetters(0b1000001, "AuamEOS"), "A-----S");
  EXPECT_EQ(ParseLetters("A-----S", "AuamEOS", "f"), 0b1000001u);
  // Any character other than "-" sets the bit at its position, so "xx" sets bits 0 and 1.
  EXPECT_EQ(ParseLetters("xx-----", "AuamEOS", "f"), 0b11u);
  EXPECT_THROW(ParseLetters("A", "AuamEOS", "f"), TUsageError);

  const std::vector<TGroupAccess> access = {{1, 0x1FF}, {3, 0b11}};
  // 0x1FF sets all nine bits, and 0b11 sets only the first two letters.
  EXPECT_EQ(FormatGroupAccess(access, "lrswipcda"), "1:lrswipcda,3:lr-------");
  EXPECT_EQ(ParseGroupAccess("1:lrswipcda, 3:lr-------", "lrswipcda", "f"), access);
  EXPECT_THROW(ParseGroupAccess("1", "lrswipcda", "f"), TUsageError);

  EXPECT_EQ(FormatNumberList({1, 2, 30}), "1,2,30");
  // Blanks and commas both separate the numbers.
  EXPECT_EQ(ParseNumberList("1, 2 30", "f"), (std::vector<int32_t>{1, 2, 30}));
  EXPECT_TRUE(ParseNumberList("", "f").empty());
}

TEST(ValueForms, QuotaNamesTheEnabledLimits) {
  TQuota quota;
  quota.SetEnabled(TQuota::kAccountSize, true);
  quota.SetValue(TQuota::kAccountSize, 4096);
  // The value is set but not enabled, so it must not appear in the text and must come back
  // disabled.
  quota.SetValue(TQuota::kMessageCount, 7);  // kept, but not enabled
  quota.SetEnabled(TQuota::kRecipientsPerMessage, true);
  quota.SetValue(TQuota::kRecipientsPerMessage, 50);
  // The names follow the order of the limit list, not the order in which they were set.
  EXPECT_EQ(FormatQuota(quota), "account-size=4096,recipients=50");
  const TQuota back = ParseQuota("account-size=4096, recipients=50", "f");
  EXPECT_TRUE(back.Enabled(TQuota::kAccountSize));
  EXPECT_EQ(back.Value(TQuota::kRecipientsPerMessage), 50u);
  EXPECT_FALSE(back.Enabled(TQuota::kMessageCount));
  EXPECT_EQ(ParseQuota("none", "f"), TQuota{});
  for (const char* bad : {"colour=1", "account-size", "account-size=-1", "account-size=x"})
    EXPECT_THROW(ParseQuota(bad, "f"), TUsageError) << bad;
}

TEST(ValueForms, MessageNumbersAreSixteenHexDigits) {
  EXPECT_EQ(FormatMessageNumber(1), "0000000000000001");
  EXPECT_EQ(FormatMessageNumber(-1), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(ParseMessageNumber("0000000000000001"), 1);
  EXPECT_EQ(ParseMessageNumber("6b1e7e6100000004"), 0x6B1E7E6100000004);
  // Fifteen digits are refused, and so is "G", which is not a hex digit.
  EXPECT_FALSE(ParseMessageNumber("000000000000001"));
  EXPECT_FALSE(ParseMessageNumber("000000000000000G"));
}

}  // namespace
}  // namespace quillon::tellwinctl

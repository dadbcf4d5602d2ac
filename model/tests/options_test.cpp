/*
 * Tests the option values and the option set. The free tests cover the parsers and formatters,
 * where integers may be decimal or hexadecimal, floats always use a point, and dates and times are
 * day numbers. The OptionsTest cases use OptionsModelTest, which keeps options_ open through the
 * test, to check section and key access over the fake driver: one write operation per call,
 * case-insensitive section names, and typed reads that fall back to their defaults.
 */
#include "model/options.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "model/tests/model_fixture.h"
#include "testsupport/comma_locale.h"

namespace quillon {
namespace {

using testing::ModelTest;

TEST(OptionValues, IntegersAreDecimalOrHexadecimal) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"0x1F", 31},
      {"0X1f", 31},
      {"0x", std::nullopt},
      {"0x-1", std::nullopt},
      {"$FF", 255},
      {"0xFFFFFFFF", -1},
      {"-$10", -16},
      {"12", 12},
      {" 12", 12},
      {"12 ", std::nullopt},
      {"+7", 7},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"abc", std::nullopt},
      {"0x123456789", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseOptionInteger(c.text), c.value) << c.text;
}

TEST(OptionValues, FloatsUseAPointAndFifteenDigits) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.5, "0.5"},     {0.00694444444, "0.00694444444"}, {1e-5, "1E-5"}, {1e20, "1E20"}, {3, "3"},
      {-0.25, "-0.25"}, {1.0 / 3, "0.333333333333333"}};
  for (const Case& c : cases) {
    EXPECT_EQ(FormatOptionFloat(c.value), c.text);
    std::optional<double> read = ParseOptionFloat(c.text);
    ASSERT_TRUE(read) << c.text;
    EXPECT_NEAR(*read, c.value, 1e-15) << c.text;
  }
  // A comma, trailing text, inf and nan are refused, while spaces around the number are accepted.
  for (const char* text : {"", "abc", "1,5", "1.5x", "inf", "nan"}) {
    EXPECT_FALSE(ParseOptionFloat(text)) << text;
  }
  EXPECT_EQ(ParseOptionFloat(" 2 "), 2.0);
}

TEST(OptionValues, FloatsKeepThePointUnderACommaLocale) {
  testing::ScopedCommaLocale comma;
  // Skipped when the comma locale cannot be set; otherwise formatting and parsing must still use a
  // point.
  if (!comma.Active()) GTEST_SKIP() << comma.Reason();
  EXPECT_EQ(FormatOptionFloat(0.00694444444), "0.00694444444");
  EXPECT_EQ(FormatOptionFloat(-2.25), "-2.25");
  EXPECT_EQ(FormatOptionFloat(1.5e-7), "1.5E-7");
  EXPECT_EQ(ParseOptionFloat("0.5"), 0.5);
}

TEST(OptionValues, DatesAndTimesAreDayNumbers) {
  // Day 0 is 1899-12-30, so 2000-01-01 is day 36526. Impossible dates and incomplete dates are
  // refused.
  EXPECT_EQ(ParseOptionDate("1899-12-30"), 0.0);
  EXPECT_EQ(ParseOptionDate("2000-01-01"), 36526.0);
  EXPECT_FALSE(ParseOptionDate("2000-02-30"));
  EXPECT_FALSE(ParseOptionDate("2000-1"));
  // A time is a fraction of a day: 12:30 is 12.5/24. 24:00 is refused, as are a single part and
  // more than three parts.
  EXPECT_NEAR(*ParseOptionTime("12:30"), 12.5 / 24, 1e-12);
  EXPECT_NEAR(*ParseOptionTime("00:00:01"), 1 / 86400.0, 1e-12);
  EXPECT_FALSE(ParseOptionTime("24:00"));
  EXPECT_FALSE(ParseOptionTime("12:30:00:00"));
  EXPECT_FALSE(ParseOptionTime("12"));
  // Six hours past midnight on day 36526 is 36526.25.
  EXPECT_NEAR(*ParseOptionDateTime("2000-01-01 06:00:00"), 36526.25, 1e-9);
  EXPECT_EQ(FormatOptionDateTime(36526.5), "2000-01-01 12:00:00");
  EXPECT_EQ(FormatOptionDate(0), "1899-12-30");
  EXPECT_EQ(FormatOptionTime(0.75), "18:00:00");
}

using OptionsTest = testing::OptionsModelTest;

TEST_F(OptionsTest, WritingToAnAbsentSectionCreatesItInOneWriteOperation) {
  EXPECT_EQ(options_->ReadString("Common", "LogDir", "none"), "none");
  fake_.TakeCalls();
  ASSERT_TRUE(options_->WriteString("Common", "LogDir", "/var/log"));
  // Writing a key into an absent section takes exactly one begin/end write pair.
  EXPECT_EQ(fake_.TakeCalls(), "OnBeginWrite\nOnEndWrite\n");
  // Section names are found in any case, and rewriting the key replaces its value, leaving one
  // record.
  EXPECT_EQ(options_->ReadString("common", "LogDir", "none"), "/var/log");
  ASSERT_TRUE(options_->WriteString("Common", "LogDir", "/srv/log"));
  EXPECT_EQ(options_->ReadSectionValues("Common"), std::vector<std::string>{"LogDir=/srv/log"});
  EXPECT_EQ(options_->RecordCount(), 1);
}

TEST_F(OptionsTest, TypedReadsFallBackToTheDefault) {
  ASSERT_TRUE(options_->WriteString("S", "Hex", "0x1F"));
  ASSERT_TRUE(options_->WriteString("S", "Prefix", "0x"));
  ASSERT_TRUE(options_->WriteString("S", "Junk", "junk"));
  ASSERT_TRUE(options_->WriteString("S", "Empty", ""));
  ASSERT_TRUE(options_->WriteInteger("S", "Int", -12));
  ASSERT_TRUE(options_->WriteBool("S", "Off", false));
  ASSERT_TRUE(options_->WriteFloat("S", "Days", 0.04166666667));
  EXPECT_EQ(options_->ReadInteger("S", "Hex", 7), 31);
  // "0x" and "junk" do not parse, so the default 7 is returned, as it is for an absent section.
  EXPECT_EQ(options_->ReadInteger("S", "Prefix", 7), 7);
  EXPECT_EQ(options_->ReadInteger("S", "Junk", 7), 7);
  EXPECT_EQ(options_->ReadInteger("S", "Int", 7), -12);
  EXPECT_EQ(options_->ReadInteger("Absent", "Int", 7), 7);
  EXPECT_TRUE(options_->ReadBool("S", "Missing", true));
  EXPECT_FALSE(options_->ReadBool("S", "Off", true));
  // WriteBool(false) stores "0".
  EXPECT_EQ(options_->ReadString("S", "Off", ""), "0");
  // A value that parses as 31 reads as true.
  EXPECT_TRUE(options_->ReadBool("S", "Hex", false));
  EXPECT_DOUBLE_EQ(options_->ReadFloat("S", "Days", 0.5), 0.04166666667);
  EXPECT_DOUBLE_EQ(options_->ReadFloat("S", "Empty", 0.5), 0.5);
  EXPECT_DOUBLE_EQ(options_->ReadFloat("S", "Junk", 0.5), 0.5);
  ASSERT_TRUE(options_->WriteDateTime("S", "When", 36526.25));
  // WriteDateTime stores the text form, and ReadDateTime reads the same day number back.
  EXPECT_EQ(options_->ReadString("S", "When", ""), "2000-01-01 06:00:00");
  EXPECT_DOUBLE_EQ(options_->ReadDateTime("S", "When", 0), 36526.25);
  EXPECT_DOUBLE_EQ(options_->ReadTime("S", "Junk", 0.5), 0.5);
}

TEST_F(OptionsTest, SectionsAreListedAndErased) {
  for (const char* section : {"Common", "SMTP", "Relay1"}) {
    ASSERT_TRUE(options_->WriteString(section, "Key", section));
  }
  ASSERT_TRUE(options_->WriteString("SMTP", "Port", "25"));
  // Sections are listed in the order they were first written.
  EXPECT_EQ(options_->ReadSections(), (std::vector<std::string>{"Common", "SMTP", "Relay1"}));
  // Values come back as "key=value" in write order, and an unknown section gives an empty list.
  EXPECT_EQ(options_->ReadSectionValues("SMTP"), (std::vector<std::string>{"Key=SMTP", "Port=25"}));
  EXPECT_TRUE(options_->ReadSectionValues("None").empty());
  // Erasing goes by section name in any case, and returns false once nothing is left to erase.
  EXPECT_TRUE(options_->EraseSection("smtp"));
  EXPECT_FALSE(options_->EraseSection("SMTP"));
  EXPECT_EQ(options_->ReadSections(), (std::vector<std::string>{"Common", "Relay1"}));
  EXPECT_EQ(options_->ReadString("SMTP", "Port", "-"), "-");
}

}  // namespace
}  // namespace quillon

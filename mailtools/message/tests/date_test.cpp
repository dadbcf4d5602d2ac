// Dates of the "Date" field and of mailbox "From " lines.
#include <gtest/gtest.h>

#include <cmath>

#include "mailtools/message/rfc_date.h"
#include "mailtools/message/rfc_token.h"
#include "mailtools/message/unix_mbox_reader.h"

namespace quillon {
namespace {

// Parses from token 0 with the given offset; the default 0 makes the result equal UTC.
double Parse(const char* text, int local_offset = 0) {
  TRFCTokenList tokens;
  RfcTokenise(text, tokens);
  int index = 0;
  return RfcParseDate(tokens, index, local_offset);
}

TEST(RfcParseDate, Examples) {
  struct Case {
    const char* value;
    const char* utc;
  };
  // Single-letter zones as the rows show: K adds 10 hours to reach UTC and A adds 1, Y subtracts
  // 12, and J and Z leave the time unchanged. A -0330 offset moves 23:32:54 across midnight to
  // 03:02:54 of the next day.
  const Case cases[] = {
      {"Tue, 1 Jul 03 10:52:37 +0200", "2003-07-01 08:52:37"},
      {"5 May 2005 1230 EST", "2005-05-05 17:30:00"},
      {"5 May 2005 1230 K", "2005-05-05 22:30:00"},
      {"5 May 2005 1230 J", "2005-05-05 12:30:00"},
      {"5 May 2005 1230 Z", "2005-05-05 12:30:00"},
      {"5 May 2005 1230 A", "2005-05-05 13:30:00"},
      {"5 May 2005 1230 Y", "2005-05-05 00:30:00"},
      {"Fri, 21 Nov 1997 09:55:06 -0600", "1997-11-21 15:55:06"},
      {"Thu, 13 Feb 1969 23:32:54 -0330", "1969-02-14 03:02:54"},
      {"21 Nov 97 09:55:06 GMT", "1997-11-21 09:55:06"},
      {"Sun, 21 Mar 1993 23:56:48 -0800 (PST)", "1993-03-22 07:56:48"},
      {"Fri, 21 Nov 1997 09(comment):   55  :  06 -0600", "1997-11-21 15:55:06"},
      {"1 January 2010 123456 UT", "2010-01-01 12:34:56"},
      {"1 Sep 2010 12:00 MSK", "2010-09-01 08:00:00"},
      {"1 Jul 2010 12:00 CET", "2010-07-01 11:00:00"},
      // Central European summer time is two hours ahead of UTC.
      {"1 Jul 2010 12:00:00 CEST", "2010-07-01 10:00:00"},
      {"1 Jul 2010 12:00:00 PDT", "2010-07-01 19:00:00"},
      // Repairs: two-digit years, an unknown month, out-of-range fields, missing parts.
      {"1 Jul 150 00:00", "2050-07-01 00:00:00"},
      {"1 Xyz 2010 00:00", "2010-01-01 00:00:00"},
      {"40 Jul 2010 25:61:99", "2010-07-31 23:59:59"},
      {"12345 Jul 10000 00:00", "2000-07-31 00:00:00"},
      {"", "1980-01-01 00:00:00"},
  };
  // The repair rows show that year 150 becomes 2050 and an unknown month becomes January. Days 40
  // and 12345 become 31, hour 25 becomes 23, and minutes or seconds above 59 become 59. Year 10000
  // becomes 2000, and empty text gives 1980-01-01.
  for (const Case& c : cases) EXPECT_EQ(RfcDateTimeText(Parse(c.value)), c.utc) << c.value;
}

TEST(RfcParseDate, ResultIsInLocalTime) {
  // The offset 180 counts minutes east of UTC: 08:52:37 UTC plus three hours gives 11:52:37.
  EXPECT_EQ(RfcDateTimeText(Parse("Tue, 1 Jul 03 10:52:37 +0200", 180)), "2003-07-01 11:52:37");
}

TEST(RfcParseDate, ImpossibleDateGivesNow) {
  const double now = RfcLocalNow();
  // The tolerance 1.0/1440 is one minute when the value counts days; 31 February cannot exist, so
  // the parse yields the current local time.
  EXPECT_NEAR(Parse("31 Feb 2010 10:00 GMT"), now, 1.0 / 1440);
}

TEST(MBoxFromLineDate, ChecksEveryField) {
  struct Case {
    const char* line;
    const char* date;  // nullptr: no date
  };
  // The rows with nullptr show lines the check rejects: a lower-case month with day 30 in
  // February, a full month name, day 0, a time without seconds, a two-digit or missing year, and
  // hour 25. Tabs are accepted as separators.
  const Case cases[] = {
      {"From alice@example.com Tue Jul  1 10:52:37 2003", "2003-07-01 10:52:37"},
      {"From a\tThu\tFeb\t13\t23:32:54\t1969", "1969-02-13 23:32:54"},
      {"From a Mon feb 30 10:00:00 2004", nullptr},
      {"From a Mon July 1 10:00:00 2004", nullptr},
      {"From a Mon Jul 0 10:00:00 2004", nullptr},
      {"From a Mon Jul 1 10:00 2004", nullptr},
      {"From a Mon Jul 1 10:00:00 04", nullptr},
      {"From a Mon Jul 1 10:00:00", nullptr},
      {"From a Mon Jul 1 25:00:00 2004", nullptr},
  };
  for (const Case& c : cases) {
    const double date = MBoxFromLineDate(c.line);
    // A line without a valid date gives -1.
    if (c.date == nullptr)
      EXPECT_EQ(date, -1) << c.line;
    else
      EXPECT_EQ(RfcDateTimeText(date), c.date) << c.line;
  }
}

// The stored arrival time: the "From " line's date as UTC seconds, never before 1970, and the
// caller's current time when the line has no date.
TEST(MBoxArrivalTime, IsTheFromLineDateInSecondsSince1970) {
  constexpr int64_t kNow = 1700000000;
  struct Case {
    const char* line;
    int64_t seconds;
  };
  // Results are clamped to the range 0 to 2147483647. 2038-01-19 03:14:08 and anything later give
  // the maximum, and any date in 1969 or earlier gives 0. A line with no date gives kNow.
  const Case cases[] = {
      {"From a Thu Jan  1 00:00:00 1970", 0},
      {"From a Fri Jan  2 00:00:01 1970", 86401},
      {"From a Fri Feb 13 23:31:30 2009", 1234567890},
      {"From a Tue Jan 19 03:14:07 2038", 2147483647},
      {"From a Sun Jan 1 00:00:00 2119", 2147483647},
      {"From a Tue Jan 19 03:14:08 2038", 2147483647},
      {"From a Wed Dec 31 23:59:59 1969", 0},
      {"From a Mon Jan  1 12:00:00 1800", 0},
      {"From a Mon feb 30 10:00:00 2004", kNow},
      {"From a", kNow},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MBoxArrivalTime(MBoxFromLineDate(c.line), kNow), c.seconds) << c.line;
}

}  // namespace
}  // namespace quillon

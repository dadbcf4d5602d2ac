/*
 * Checks the calendar helpers and the system clock. DayNumber turns a year, month and day into a
 * signed day count, with day 0 on 1899-12-30. DateOfDayNumber turns a count back into a midnight
 * DateTime with its weekday. SystemClock gives the UTC date and a millisecond tick counter. The
 * tests use fixed dates, a walk over consecutive days, out-of-range fields and the C library's
 * gmtime_r.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include <thread>

namespace quillon::platform {
namespace {

// Every case is checked both ways. Days before day 0 are negative, and weekdays count from 0 on
// Sunday, so 1899-12-31 gives 0.
TEST(DayNumberTest, KnownDays) {
  struct Case {
    int year, month, day;
    int32_t number;
    int day_of_week;
  };
  const Case cases[] = {
      {1899, 12, 30, 0, 6},     {1899, 12, 31, 1, 0},       {1900, 1, 1, 2, 1},
      {1900, 3, 1, 61, 4},      {1970, 1, 1, 25569, 4},     {2000, 2, 29, 36585, 2},
      {2026, 3, 5, 46086, 4},   {9999, 12, 31, 2958465, 5}, {1899, 12, 29, -1, 5},
      {1600, 1, 1, -109571, 6}, {1, 1, 1, -693593, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DayNumber(c.year, c.month, c.day), c.number)
        << c.year << '-' << c.month << '-' << c.day;
    const DateTime date = DateOfDayNumber(c.number);
    EXPECT_EQ(date.year, c.year);
    EXPECT_EQ(date.month, c.month);
    EXPECT_EQ(date.day, c.day);
    EXPECT_EQ(date.day_of_week, c.day_of_week) << c.number;
    EXPECT_EQ(date.hour + date.minute + date.second + date.millisecond, 0);
  }
}

// Consecutive day numbers are consecutive dates, with no gap or repeat at any month's end.
TEST(DayNumberTest, RoundTripOverCenturies) {
  // Starts one day early so that every n has a predecessor to compare with.
  DateTime previous = DateOfDayNumber(-700000);
  for (int32_t n = -699999; n <= 700000; ++n) {
    const DateTime date = DateOfDayNumber(n);
    ASSERT_EQ(DayNumber(date.year, date.month, date.day), n);
    ASSERT_EQ(date.day_of_week, (previous.day_of_week + 1) % 7) << n;
    if (date.day != 1) {
      ASSERT_EQ(date.day, previous.day + 1) << n;
    } else {
      // On a month's first day the month follows the previous one, with 12 wrapping to 1, and the
      // year grows only when that month is January.
      ASSERT_EQ(date.month, previous.month % 12 + 1) << n;
      ASSERT_EQ(date.year, previous.year + (date.month == 1)) << n;
    }
    previous = date;
  }
}

// Fields outside their range roll over: month 13 of 2026 is January 2027, and day 0 of March is
// the last day of February. The extreme int32 years reach exactly the ends of the int32 day range.
TEST(DayNumberTest, OutOfRangeFieldsCarryOver) {
  EXPECT_EQ(DayNumber(2026, 13, 1), DayNumber(2027, 1, 1));
  EXPECT_EQ(DayNumber(2026, 0, 1), DayNumber(2025, 12, 1));
  EXPECT_EQ(DayNumber(2026, -11, 1), DayNumber(2025, 1, 1));
  EXPECT_EQ(DayNumber(2026, 3, 0), DayNumber(2026, 2, 28));
  EXPECT_EQ(DayNumber(2024, 2, 30), DayNumber(2024, 3, 1));
  EXPECT_EQ(DayNumber(2147483647, 12, 31), INT32_MAX);
  EXPECT_EQ(DayNumber(-2147483647 - 1, 1, 1), INT32_MIN);
  const DateTime last = DateOfDayNumber(INT32_MAX);
  EXPECT_EQ(DayNumber(last.year, last.month, last.day), INT32_MAX);
  const DateTime first = DateOfDayNumber(INT32_MIN);
  EXPECT_EQ(DayNumber(first.year, first.month, first.day), INT32_MIN);
}

TEST(SystemClockTest, ShowsTheSystemTime) {
  Clock& clock = SystemClock();
  const time_t now = time(nullptr);
  struct tm utc {};
  gmtime_r(&now, &utc);
  const DateTime date = clock.UtcNow();
  EXPECT_EQ(date.year, utc.tm_year + 1900);
  EXPECT_EQ(DayNumber(date.year, date.month, date.day) -
                DayNumber(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday),
            0);
  EXPECT_EQ(date.day_of_week,
            DateOfDayNumber(DayNumber(date.year, date.month, date.day)).day_of_week);
  EXPECT_LT(date.millisecond, 1000);

  const uint32_t start = clock.TickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Unsigned subtraction still gives the elapsed time if the 32-bit tick count wraps between the
  // two reads.
  const uint32_t elapsed = clock.TickCount() - start;
  EXPECT_GE(elapsed, 25u);
  EXPECT_LT(elapsed, 5000u);
}

}  // namespace
}  // namespace quillon::platform

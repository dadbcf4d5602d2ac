/*
 * Converts between proleptic Gregorian dates and day counts, and provides the system's clock.
 * DaysFromCivil and CivilFromDays count from 1 January 1970 in 400-year eras. DayNumber and
 * DateOfDayNumber shift that count by kDayZero to the server's day 0, and they carry or clamp
 * input that is out of range. RealClock reads the POSIX real-time and monotonic clocks and is
 * reached only through SystemClock.
 */
#include "platform/clock.h"

#include <time.h>

#include <algorithm>
#include <limits>

namespace quillon::platform {

int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // Years start in March here, so February's leap day is the last day of the year; January and
  // February count in the year before.
  year -= month <= 2;
  // Floor division, so negative years fall into the era before: year -1 gives era -1.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  // March gives day 0 of the year and January gives day 306.
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 146097 is the number of days in 400 Gregorian years. For example, 1 January 1970 becomes year
  // 1969, era 4 and day of era 135080, and 584388 + 135080 - 719468 = 0.
  return era * 146097 + day_of_era - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, int& month, int& day) {
  days += 719468;
  // The inverse of DaysFromCivil, with the same March-based years and floor division.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // 0 is March, 10 is January and 11 is February.
  const int64_t shifted_month = (5 * day_of_year + 2) / 153;
  day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  // January and February belong to the civil year after the March-based one.
  year = year_of_era + era * 400 + (month <= 2);
}

namespace {

// 30 December 1899 counted from 1 January 1970.
constexpr int64_t kDayZero = -25569;

DateTime FromTm(const struct tm& tm, long nanoseconds) {
  DateTime result;
  result.year = tm.tm_year + 1900;
  result.month = tm.tm_mon + 1;
  result.day = tm.tm_mday;
  result.hour = tm.tm_hour;
  result.minute = tm.tm_min;
  // A leap second shows as the last second of its minute.
  result.second = std::min(tm.tm_sec, 59);
  // Truncated, not rounded: 999999999 ns gives 999.
  result.millisecond = static_cast<int>(nanoseconds / 1000000);
  result.day_of_week = tm.tm_wday;
  return result;
}

class RealClock : public Clock {
 public:
  DateTime LocalNow() const override {
    const timespec now = Now(CLOCK_REALTIME);
    struct tm tm {};
    localtime_r(&now.tv_sec, &tm);
    return FromTm(tm, now.tv_nsec);
  }
  DateTime UtcNow() const override {
    const timespec now = Now(CLOCK_REALTIME);
    struct tm tm {};
    gmtime_r(&now.tv_sec, &tm);
    return FromTm(tm, now.tv_nsec);
  }
  uint32_t TickCount() const override {
    const timespec now = Now(CLOCK_MONOTONIC);
    const uint64_t milliseconds =
        static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
    // Truncated to 32 bits, so the count wraps about every 49.7 days, as Clock promises.
    return static_cast<uint32_t>(milliseconds);
  }

 private:
  static timespec Now(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return now;
  }
};

}  // namespace

Clock& SystemClock() {
  // Built on first use; C++ makes that first construction thread-safe.
  static RealClock clock;
  return clock;
}

int32_t DayNumber(int year, int month, int day) {
  // Months outside 1..12 carry into the year and days outside the month into the next or
  // previous months, so DayNumber(2026, 13, 1) is 1 January 2027.
  const int64_t month_index = int64_t{month} - 1;
  // Floor division again: month 0 gives index -1 and carry -1, which is December of the year
  // before.
  const int64_t carry = month_index >= 0 ? month_index / 12 : (month_index - 11) / 12;
  const int64_t days =
      DaysFromCivil(year + carry, month_index - carry * 12 + 1, 1) + (int64_t{day} - 1) - kDayZero;
  return static_cast<int32_t>(std::clamp<int64_t>(days, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

DateTime DateOfDayNumber(int32_t day_number) {
  DateTime result;
  int64_t year = 0;
  CivilFromDays(int64_t{day_number} + kDayZero, year, result.month, result.day);
  result.year = static_cast<int>(year);
  result.hour = result.minute = result.second = result.millisecond = 0;
  // Day 0 was a Saturday.
  result.day_of_week = static_cast<int>(((int64_t{day_number} + 6) % 7 + 7) % 7);
  return result;
}

}  // namespace quillon::platform

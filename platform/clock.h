#pragma once
// An injectable clock: components that read the time take a Clock& so that tests can set it.

#include <cstdint>
#include <memory>

namespace quillon::platform {

struct DateTime {
  int year = 1899;
  int month = 12;  // 1..12
  int day = 30;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int day_of_week = 6;  // 0 Sunday .. 6 Saturday
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime LocalNow() const = 0;
  virtual DateTime UtcNow() const = 0;
  // Milliseconds since some fixed start, wrapping at 2^32.
  virtual uint32_t TickCount() const = 0;
};

// The system's clock.
Clock& SystemClock();

// A clock that shows what a test sets; local time and UTC are the same.
class ManualClock : public Clock {
 public:
  explicit ManualClock(const DateTime& now = {}) : now_(now) {}
  DateTime LocalNow() const override { return now_; }
  DateTime UtcNow() const override { return now_; }
  uint32_t TickCount() const override { return ticks_; }
  void Set(const DateTime& now) { now_ = now; }
  void SetTicks(uint32_t ticks) { ticks_ = ticks; }

 private:
  DateTime now_;
  uint32_t ticks_ = 0;
};

// Days from 1 January 1970 to a proleptic Gregorian date (month 1..12), and back.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day);

// Day numbers as the server's files count them: day 0 is 30 December 1899, in the proleptic
// Gregorian calendar; earlier days are negative. Months outside 1..12 and days outside the month
// carry over (month 13 is January of the next year, day 0 the last day of the month before);
// results beyond the range of int32_t are clamped to it.
int32_t DayNumber(int year, int month, int day);
// The date of a day number (time fields zero, day_of_week filled).
DateTime DateOfDayNumber(int32_t day_number);

}  // namespace quillon::platform

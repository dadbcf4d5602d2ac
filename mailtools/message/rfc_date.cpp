/*
 * Converts between message dates and a day count: days since 30 December 1899, with the time of
 * day as the fraction. RfcParseDate walks the tokens of a Date field. It picks out the day, the
 * month name, the year, the time and the zone using the NextWord, NextNumber and NextSignificant
 * helpers, with RfcMonthNumber and RfcZoneMinutes. It then clamps the fields and encodes them with
 * RfcEncodeDateTime, shifting the result into local time. RfcDateTimeText turns a day count back
 * into calendar text, and the local-offset value is computed once and cached.
 */
#include "mailtools/message/rfc_date.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "mailtools/message/rfc_key.h"
#include "platform/clock.h"

namespace quillon {

namespace {

struct TNamedValue {
  uint32_t key;
  int value;
};

// Both the short and the full spelling of each month map to the same number; lookup compares
// precomputed keys, so the table is scanned linearly.
constexpr TNamedValue kMonths[] = {
    {RfcKeyOf("Jan"), 1},      {RfcKeyOf("January"), 1},   {RfcKeyOf("Feb"), 2},
    {RfcKeyOf("February"), 2}, {RfcKeyOf("Mar"), 3},       {RfcKeyOf("March"), 3},
    {RfcKeyOf("Apr"), 4},      {RfcKeyOf("April"), 4},     {RfcKeyOf("May"), 5},
    {RfcKeyOf("Jun"), 6},      {RfcKeyOf("June"), 6},      {RfcKeyOf("Jul"), 7},
    {RfcKeyOf("July"), 7},     {RfcKeyOf("Aug"), 8},       {RfcKeyOf("August"), 8},
    {RfcKeyOf("Sep"), 9},      {RfcKeyOf("September"), 9}, {RfcKeyOf("Oct"), 10},
    {RfcKeyOf("October"), 10}, {RfcKeyOf("Nov"), 11},      {RfcKeyOf("November"), 11},
    {RfcKeyOf("Dec"), 12},     {RfcKeyOf("December"), 12},
};

// Named zones in hours east of UTC. Summer time of central Europe is two hours ahead.
constexpr TNamedValue kZones[] = {
    {RfcKeyOf("UT"), 0},   {RfcKeyOf("UTC"), 0},  {RfcKeyOf("GMT"), 0},  {RfcKeyOf("EST"), -5},
    {RfcKeyOf("CDT"), -5}, {RfcKeyOf("EDT"), -4}, {RfcKeyOf("CST"), -6}, {RfcKeyOf("MDT"), -6},
    {RfcKeyOf("MST"), -7}, {RfcKeyOf("PDT"), -7}, {RfcKeyOf("PST"), -8}, {RfcKeyOf("MSK"), 4},
    {RfcKeyOf("CET"), 1},  {RfcKeyOf("CEST"), 2},
};

bool IsLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Assumes month is 1 to 12; RfcEncodeDateTime checks the month range before this call is
  // reached, which keeps the table index in bounds.
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// The index of the next token that is neither a special nor a comment, or Count().
int NextWord(const TRFCTokenList& tokens, int index) {
  while (index < tokens.Count() && (tokens[index].kind == TRFCTokenKind::kSpecial ||
                                    tokens[index].kind == TRFCTokenKind::kComment))
    ++index;
  return index;
}

// The index of the next token with a number, or Count().
int NextNumber(const TRFCTokenList& tokens, int index) {
  while (index < tokens.Count() &&
         (tokens[index].kind == TRFCTokenKind::kComment || tokens[index].number == -1))
    ++index;
  return index;
}

// The next token that is not a comment.
const TRFCToken& NextSignificant(const TRFCTokenList& tokens, int index) {
  while (index < tokens.Count() && tokens[index].kind == TRFCTokenKind::kComment) ++index;
  return tokens[index];
}

}  // namespace

bool RfcEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                       double& value) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59)
    return false;
  // Day 0 is 1899-12-30, so 1900-01-01 at 12:00 encodes as 2.5.
  const int64_t days =
      platform::DaysFromCivil(year, month, day) - platform::DaysFromCivil(1899, 12, 30);
  value = static_cast<double>(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
  return true;
}

std::string RfcDateTimeText(double value) {
  const int64_t total = static_cast<int64_t>(std::llround(value * 86400.0));
  int64_t days = total / 86400;
  int64_t seconds = total % 86400;
  // Makes the division round down for dates before the epoch; -0.25 gives total -21600, which
  // becomes day -1 at 64800 seconds, printed as 1899-12-29 18:00:00.
  if (seconds < 0) {
    seconds += 86400;
    --days;
  }
  int64_t year = 0;
  int month = 0, day = 0;
  platform::CivilFromDays(days + platform::DaysFromCivil(1899, 12, 30), year, month, day);
  char text[40];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d:%02d", static_cast<long long>(year),
                month, day, static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                static_cast<int>(seconds % 60));
  return text;
}

int StartupUtcOffsetMinutes() {
  // The static is initialised on the first call only, so a later change of the machine's zone or
  // summer time is not seen.
  static const int offset = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<int>(local.tm_gmtoff / 60);
  }();
  return offset;
}

double RfcLocalNow() {
  const platform::DateTime now = platform::SystemClock().LocalNow();
  double value = 0;
  RfcEncodeDateTime(now.year, now.month, now.day, now.hour, now.minute, now.second, value);
  // If the clock fields fail validation, value stays 0 and only the milliseconds are added.
  return value + now.millisecond / 86400000.0;
}

int RfcMonthNumber(uint32_t key) {
  for (const TNamedValue& month : kMonths)
    if (month.key == key) return month.value;
  return 0;
}

int RfcZoneMinutes(const TRFCToken& word) {
  if (word.number != -1) {
    const int magnitude = word.number < 0 ? -word.number : word.number;
    // A number holds hhmm with its sign: -0530 arrives as -530, giving 5*60+30 = 330 minutes,
    // which is returned as -330.
    const int minutes = magnitude / 100 * 60 + magnitude % 100;
    return word.number < 0 ? -minutes : minutes;
  }
  for (const TNamedValue& zone : kZones)
    if (zone.key == word.key) return zone.value * 60;
  char letter = word.first;
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
  if (letter >= 'A' && letter <= 'I') return -(letter - 'A' + 1) * 60;
  if (letter >= 'K' && letter <= 'M') return -(letter - 'K' + 10) * 60;
  if (letter >= 'N' && letter <= 'Y') return (letter - 'N' + 1) * 60;
  return 0;
}

double RfcParseDate(const TRFCTokenList& tokens, int& index, int local_offset_minutes) {
  const int count = tokens.Count();
  int i = NextWord(tokens, index);
  // Skips a leading weekday word, but only when it is followed by a comma, as in "Tue, 3 Mar
  // 2020".
  if (i < count && NextSignificant(tokens, i + 1).IsSpecial(',')) i = NextWord(tokens, i + 1);

  // These defaults stand in for whatever the text lacks; a value with no numbers at all yields 1
  // January 1980 at midnight.
  int day = 1, month = 1, year = 1980, hour = 0, minute = 0, second = 0, zone = 0;
  i = NextNumber(tokens, i);
  if (i < count) {
    day = tokens[i].number;
    i = NextWord(tokens, i + 1);
    if (i < count) {
      const int named = RfcMonthNumber(tokens[i].key);
      if (named != 0) month = named;
      i = NextNumber(tokens, i + 1);
      if (i < count) {
        year = tokens[i].number;
        i = NextNumber(tokens, i + 1);
      }
    }
  }
  if (i < count) {
    const TRFCToken& time = tokens[i];
    ++i;
    // A colon after the first time number selects the h:m[:s] form; otherwise the digits are split
    // by their length, so 1405 gives 14:05 and 140509 gives 14:05:09.
    if (NextSignificant(tokens, i).IsSpecial(':')) {
      hour = time.number;
      i = NextNumber(tokens, i);
      if (i < count) {
        minute = tokens[i].number;
        ++i;
        if (NextSignificant(tokens, i).IsSpecial(':')) {
          i = NextNumber(tokens, i);
          if (i < count) second = tokens[i++].number;
        }
      }
    } else if (time.text.size() <= 4) {
      hour = time.number / 100;
      minute = time.number % 100;
    } else {
      hour = time.number / 10000;
      minute = time.number / 100 % 100;
      second = time.number % 100;
    }
    i = NextWord(tokens, i);
    if (i < count) zone = RfcZoneMinutes(tokens[i++]);
  }
  index = i;

  // Two- and three-digit years are windowed: 49 becomes 2049, 99 becomes 1999, 200 becomes 2100,
  // and 0 becomes 2000.
  if (year >= 0 && year <= 49)
    year += 2000;
  else if (year >= 50 && year <= 200)
    year += 1900;
  else if (year > 9999)
    year = 2000;
  // Clamping keeps fields in broad ranges only; a day such as 31 February still fails encoding and
  // yields the current time.
  if (month <= 0) month = 1;
  if (month > 12) month = 12;
  if (day <= 0) day = 1;
  if (day > 31) day = 31;
  if (hour > 23) hour = 23;
  if (minute > 59) minute = 59;
  if (second > 59) second = 59;

  double value = 0;
  if (!RfcEncodeDateTime(year, month, day, hour, minute, second, value)) return RfcLocalNow();
  // For "14:05:09 +0100" with local_offset_minutes 120, zone is 60, so 60/1440 of a day is added
  // and the result is 15:05:09.
  return value + (local_offset_minutes - zone) / 1440.0;
}

}  // namespace quillon

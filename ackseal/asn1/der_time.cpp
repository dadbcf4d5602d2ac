/*
 * Converts whole Unix seconds into UTCTime or GeneralizedTime text and elements, reads either
 * element back with its text kept as found, and parses that text into Unix seconds or FILETIME
 * units. The calendar arithmetic goes through platform::CivilFromDays and platform::DaysFromCivil.
 * This file handles the time of day, the choice of tag and strict checks on the fixed-width text.
 */
#include "ackseal/asn1/der_time.h"

#include <cstdio>

#include "ackseal/asn1/der_tags.h"
#include "ackseal/asn1/der_writer.h"
#include "foundation/error.h"
#include "platform/clock.h"

namespace quillon::ackseal {

namespace {

constexpr int64_t kSecondsPerDay = 86400;

int DaysInMonth(int64_t y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Gregorian rule: 2000 is a leap year, 1900 is not.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

bool Digits(std::string_view text, size_t at, size_t count, int& value) {
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

Asn1Time TimeOf(int64_t unix_seconds) {
  int64_t days = unix_seconds / kSecondsPerDay;
  int64_t rest = unix_seconds % kSecondsPerDay;
  // Division truncates toward zero, so negative inputs are floored here. Example: -1 gives days 0
  // and rest -1, which becomes day -1 and rest 86399, that is 23:59:59 on the day before.
  if (rest < 0) {
    rest += kSecondsPerDay;
    --days;
  }
  int64_t year = 0;
  int month = 0, day = 0;
  platform::CivilFromDays(days, year, month, day);
  if (year < 0 || year > 9999) throw Error("Time out of range");
  const int hh = static_cast<int>(rest / 3600), mm = static_cast<int>(rest / 60 % 60),
            ss = static_cast<int>(rest % 60);
  char text[24];
  Asn1Time t;
  // The two-digit form is used only where the reader's rule (below 50 is 20xx) maps it back to the
  // same year.
  if (year >= 1950 && year <= 2049) {
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02dZ", static_cast<int>(year % 100),
                  month, day, hh, mm, ss);
    t.tag = kTagUtcTime;
  } else {
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", static_cast<int>(year), month,
                  day, hh, mm, ss);
    t.tag = kTagGeneralizedTime;
  }
  t.text = text;
  return t;
}

ByteBuffer EncodeTime(int64_t unix_seconds) {
  const Asn1Time t = TimeOf(unix_seconds);
  return WriteTLV(t.tag, t.text);
}

bool ReadTime(DerData data, size_t& pos, Asn1Time& time) {
  DerHeader header;
  if (ReadHeader(data, pos, header) < 0) {
    pos = data.size();
    return false;
  }
  // The tag is checked before reading so that any other string element is refused with pos
  // unchanged. ReadCharacterString alone would accept it.
  if (header.cls != kClassUniversal ||
      (header.tag != kTagUtcTime && header.tag != kTagGeneralizedTime)) {
    return false;
  }
  std::string text;
  uint8_t tag = 0;
  if (!ReadCharacterString(data, pos, text, &tag)) return false;
  time.tag = tag;
  time.text = std::move(text);
  return true;
}

std::optional<int64_t> TimeToUnixSeconds(uint8_t tag, std::string_view text) {
  size_t at = 0;
  int year = 0;
  if (tag == kTagUtcTime) {
    // Only the exact fixed widths pass, with no fractional seconds and no offsets. The size checks
    // also keep every Digits index in range. A UTCTime year of 49 becomes 2049 and 50 becomes
    // 1950.
    if (text.size() != 13 || !Digits(text, 0, 2, year)) return std::nullopt;
    year += year < 50 ? 2000 : 1900;
    at = 2;
  } else if (tag == kTagGeneralizedTime) {
    if (text.size() != 15 || !Digits(text, 0, 4, year)) return std::nullopt;
    at = 4;
  } else {
    return std::nullopt;
  }
  int month = 0, day = 0, hh = 0, mm = 0, ss = 0;
  if (!Digits(text, at, 2, month) || !Digits(text, at + 2, 2, day) ||
      !Digits(text, at + 4, 2, hh) || !Digits(text, at + 6, 2, mm) ||
      !Digits(text, at + 8, 2, ss) || text.back() != 'Z') {
    return std::nullopt;
  }
  // Second 60 is rejected, so a leap second never converts.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hh > 23 || mm > 59 ||
      ss > 59) {
    return std::nullopt;
  }
  return platform::DaysFromCivil(year, month, day) * kSecondsPerDay + hh * 3600 + mm * 60 + ss;
}

std::optional<int64_t> TimeToFileTime(uint8_t tag, std::string_view text) {
  auto seconds = TimeToUnixSeconds(tag, text);
  if (!seconds) return std::nullopt;
  // Example: Unix 0 gives exactly kFileTimeUnixEpoch, and each second adds 10,000,000.
  return *seconds * 10000000 + kFileTimeUnixEpoch;
}

}  // namespace quillon::ackseal

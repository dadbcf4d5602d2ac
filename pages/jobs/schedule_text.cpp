/*
 * Converts schedule times between UTC seconds after midnight and local "hh:mm" text, and builds
 * the one-line description the schedules grid shows. Both conversions take the local offset at the
 * moment of the call and fold the result into one day with Wrap, so a time converted to text and
 * back returns unchanged as long as the offset stays the same.
 */
#include "pages/jobs/schedule_text.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "model/schedule.h"

namespace quillon::pages {

namespace {

constexpr int32_t kDaySeconds = 86400;

// Local time minus UTC now, in seconds.
int32_t LocalOffset() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_gmtoff is the POSIX offset east of UTC in seconds, so UTC+2 gives 7200.
  return static_cast<int32_t>(local.tm_gmtoff);
}

int32_t Wrap(int64_t seconds) {
  // % keeps the sign of the dividend, so -7200 % 86400 is -7200; adding a day turns it into 79200.
  int64_t wrapped = seconds % kDaySeconds;
  if (wrapped < 0) wrapped += kDaySeconds;
  return static_cast<int32_t>(wrapped);
}

const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

}  // namespace

int32_t ScheduleTextToTime(std::string_view text) {
  int64_t fields[2] = {0, 0};
  int field = -1;
  bool in_digits = false;
  // Each run of digits is one field, hours first and then minutes; a third run ends the loop, and
  // each field is capped so a long run cannot overflow.
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (!in_digits) {
        if (++field > 1) break;
        in_digits = true;
      }
      fields[field] = std::min<int64_t>(fields[field] * 10 + (c - '0'), 1'000'000);
    } else {
      in_digits = false;
    }
  }
  // At UTC+0, "25:70" gives 90000 + 4200 = 94200, which wraps to 7800, shown as 02:10.
  return Wrap(fields[0] * 3600 + fields[1] * 60 - LocalOffset());
}

std::string ScheduleTimeToText(int32_t seconds) {
  const int32_t local = Wrap(static_cast<int64_t>(seconds) + LocalOffset());
  char text[16];
  // %2.2d pads each number to two digits, so 7800 prints as "02:10".
  std::snprintf(text, sizeof text, "%2.2d:%2.2d", local / 3600, local % 3600 / 60);
  return text;
}

std::string ScheduleDescription(int32_t days, int32_t mode, int32_t once_at, int32_t interval,
                                int32_t start, int32_t end) {
  std::string text;
  switch (mode) {
    case TSchedule::kOnce:
      text = "Once At " + ScheduleTimeToText(once_at);
      break;
    case TSchedule::kEveryInterval: {
      // 5400 seconds is 90 minutes, not whole hours, so it reads "Every 90 minutes"; 7200 reads
      // "Every 2 hours".
      const int32_t minutes = interval / 60;
      text = minutes % 60 != 0 ? "Every " + std::to_string(minutes) + " minutes"
                               : "Every " + std::to_string(interval / 3600) + " hours";
      if (static_cast<uint32_t>(days) >> TSchedule::kBetweenOnlyBit & 1u) {
        text += " between " + ScheduleTimeToText(start) + " and " + ScheduleTimeToText(end);
      }
      break;
    }
    case TSchedule::kDisabled:
      // Disabled returns without the day list.
      return "Disabled";
    default:
      return "<UNKNOWN MODE>";
  }
  std::string list;
  // Set day bits become names joined by ", "; with no day set the text ends in "()".
  for (int day = 0; day < 7; ++day) {
    if (days >> day & 1) list += (list.empty() ? "" : ", ") + std::string(kDayNames[day]);
  }
  return text + " (" + list + ")";
}

}  // namespace quillon::pages

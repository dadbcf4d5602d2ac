#pragma once
// The text forms of schedules. The server keeps times of day as seconds after midnight UTC; the
// console shows and takes them as local "hh:mm". Both directions use the difference between local
// time and UTC at the moment of the conversion.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon::pages {

// "h:mm" or "h mm" (any blanks and colons between the fields; a missing field counts 0) read as a
// local time of day, returned as seconds after midnight UTC, 0 to 86399.
int32_t ScheduleTextToTime(std::string_view text);
// Seconds after midnight UTC as local "hh:mm".
std::string ScheduleTimeToText(int32_t seconds);

// What a schedule does, in words: "Once At 23:30 (Mon, Fri)", "Every 90 minutes (Sun)",
// "Every 2 hours between 08:00 and 18:00 (Mon, Fri)", "Disabled".
std::string ScheduleDescription(int32_t days, int32_t mode, int32_t once_at, int32_t interval,
                                int32_t start, int32_t end);

}  // namespace quillon::pages

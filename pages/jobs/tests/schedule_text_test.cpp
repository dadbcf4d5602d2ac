// Schedule times between the local "hh:mm" the console shows and the seconds after midnight UTC
// the server keeps, and the description of what a schedule does.
#include "pages/jobs/schedule_text.h"

#include <gtest/gtest.h>

#include <ctime>

#include "pages/jobs/tests/jobs_fixture.h"

namespace quillon::pages {
namespace {

using testing::ScopedTimeZone;

TEST(ScheduleTextTest, TimesAreLocalOnScreenAndUtcInTheStore) {
  struct Case {
    const char* zone;
    const char* text;
    int32_t stored;
    const char* shown_again;
  } cases[] = {
      {"UTC", "00:00", 0, "00:00"},
      {"UTC", "23:59", 86340, "23:59"},
      {"UTC", " 8:05", 8 * 3600 + 300, "08:05"},
      {"UTC", "8 5", 8 * 3600 + 300, "08:05"},
      // Two hours east: local midnight is 22:00 UTC the day before.
      {"UTC-2", "00:00", 79200, "00:00"},
      {"UTC-2", "01:30", 5400 - 7200 + 86400, "01:30"},
      // Five hours west: 21:00 local is 02:00 UTC the next day.
      {"UTC+5", "21:00", 7200, "21:00"},
      {"UTC", "", 0, "00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.text);
    ScopedTimeZone zone(c.zone);
    const int32_t stored = ScheduleTextToTime(c.text);
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(ScheduleTimeToText(stored), c.shown_again);
  }
}

TEST(ScheduleTextTest, DescriptionsSayWhatTheScheduleDoes) {
  ScopedTimeZone zone("UTC");
  constexpr int32_t kBetween = static_cast<int32_t>(1u << 31);
  constexpr int32_t kMon = 2, kFri = 32, kSun = 1;
  struct Case {
    int32_t days, mode, once_at, interval, start, end;
    const char* text;
  } cases[] = {
      {kMon | kFri | kBetween, 1, 0, 7200, 8 * 3600, 18 * 3600,
       "Every 2 hours between 08:00 and 18:00 (Mon, Fri)"},
      {0, 0, 23 * 3600 + 1800, 0, 0, 0, "Once At 23:30 ()"},
      {127, 0, 0, 0, 0, 0, "Once At 00:00 (Sun, Mon, Tue, Wed, Thu, Fri, Sat)"},
      {kSun, 1, 0, 5400, 0, 0, "Every 90 minutes (Sun)"},
      {kSun, 1, 0, 900, 0, 0, "Every 15 minutes (Sun)"},
      // The period alone is described without the between bit.
      {kSun, 1, 0, 3600, 8 * 3600, 9 * 3600, "Every 1 hours (Sun)"},
      {127 | kBetween, 2, 0, 3600, 0, 0, "Disabled"},
      {127, 7, 0, 0, 0, 0, "<UNKNOWN MODE>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScheduleDescription(c.days, c.mode, c.once_at, c.interval, c.start, c.end), c.text);
  }
}

}  // namespace
}  // namespace quillon::pages

/*
 * Checks the fixed layout of FormatLogLine. A line is a one-character marker chosen by kind, a
 * blank, then the date as a two-digit day, an English month abbreviation and a four-digit year,
 * then the time as hh:mm:ss, two blanks and the text verbatim.
 */
#include "foundation/log_line.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

// Sets the fields directly, with no calendar check, so impossible dates such as month 13 can be
// built.
platform::DateTime At(int year, int month, int day, int hour, int minute, int second) {
  platform::DateTime t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  return t;
}

TEST(LogLineTest, MarkersAndDateFormat) {
  struct Case {
    int kind;
    platform::DateTime time;
    const char* expected;
  } cases[] = {
      {2, At(2026, 3, 5, 9, 7, 3), "! 05 Mar 2026 09:07:03  text"},
      {1, At(2026, 1, 31, 0, 0, 0), "+ 31 Jan 2026 00:00:00  text"},
      {3, At(999, 12, 1, 23, 59, 59), "- 01 Dec 0999 23:59:59  text"},
      {4, At(2026, 3, 5, 9, 7, 3), "> 05 Mar 2026 09:07:03  text"},
      {5, At(2026, 3, 5, 9, 7, 3), "< 05 Mar 2026 09:07:03  text"},
      {6, At(2026, 3, 5, 9, 7, 3), "* 05 Mar 2026 09:07:03  text"},
      {7, At(2026, 3, 5, 9, 7, 3), "{ 05 Mar 2026 09:07:03  text"},
      {8, At(2026, 3, 5, 9, 7, 3), "} 05 Mar 2026 09:07:03  text"},
      {0, At(2026, 3, 5, 9, 7, 3), "  05 Mar 2026 09:07:03  text"},
      {9, At(2026, 3, 5, 9, 7, 3), "  05 Mar 2026 09:07:03  text"},
      {2, At(2026, 13, 5, 9, 7, 3), "! 05 ??? 2026 09:07:03  text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FormatLogLine(c.kind, "text", c.time), c.expected);
  }
}

// Percent signs in the text are copied as they are and never expanded as format directives.
TEST(LogLineTest, TextIsNotAFormat) {
  EXPECT_EQ(FormatLogLine(2, "100% %s %d", At(2026, 3, 5, 9, 7, 3)),
            "! 05 Mar 2026 09:07:03  100% %s %d");
}

}  // namespace
}  // namespace quillon

/*
 * Builds a log line "  DD Mon YYYY HH:MM:SS  text" and replaces its first blank with the marker
 * for kinds 1 to 8; other kinds keep the blank.
 */
#include "foundation/log_line.h"

#include <algorithm>
#include <cstdio>

namespace quillon {

namespace {

struct KindMarker {
  int kind;
  char marker;
};

constexpr KindMarker kMarkers[] = {
    {1, '+'}, {2, '!'}, {3, '-'}, {4, '>'}, {5, '<'}, {6, '*'}, {7, '{'}, {8, '}'},
};

constexpr char kMonthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";

}  // namespace

std::string FormatLogLine(int kind, std::string_view text, const platform::DateTime& time) {
  std::string_view month = time.month >= 1 && time.month <= 12
                               ? std::string_view(kMonthNames + 3 * (time.month - 1), 3)
                               : std::string_view("???");
  char head[96];
  int n = std::snprintf(head, sizeof head, "  %2.2d %.3s %4.4d %2.2d:%2.2d:%2.2d  ", time.day,
                        month.data(), time.year, time.hour, time.minute, time.second);
  // n is clamped because snprintf returns the length the text would have had untruncated.
  std::string line(head, n > 0 ? std::min<size_t>(n, sizeof head - 1) : 0);
  line.append(text);
  for (const KindMarker& m : kMarkers) {
    if (m.kind == kind) line[0] = m.marker;
  }
  return line;
}

}  // namespace quillon

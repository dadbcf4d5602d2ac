#pragma once
// The one line format of the console's error log and of the server's log files.

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace quillon {

// Kinds 1 to 8 have a marker ("+", "!", "-", ">", "<", "*", "{", "}"); any other kind starts the
// line with a blank. Errors use kind 2.
inline constexpr int kErrorLineKind = 2;

// marker, "dd Mmm yyyy hh:nn:ss", two blanks, text; e.g. "! 05 Mar 2026 09:07:03  text".
std::string FormatLogLine(int kind, std::string_view text, const platform::DateTime& time);

}  // namespace quillon

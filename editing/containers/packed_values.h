#pragma once
// Packed values and their text forms as the editors show them: IPv4 addresses, times of day,
// access masks, domain type names, rule weights, and the name hash.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

// IPv4 addresses in the value form of foundation/ipv4.h (a in the lowest byte), the form the
// records take. 0 is "..."; otherwise "a.b.c.d".
std::string IpToText(uint32_t value);
// Blanks are removed; "..." is 0. Otherwise four dot-separated numbers: the first is kept
// between 1 and 223 (0 or empty gives 1), the others between 0 and 255; a missing or
// non-numeric part counts as 0.
uint32_t TextToIp(std::string_view text);

// A fraction of a day as "hh.nn.ss".
std::string TimeToText(double value);
// Two digits each of hours, minutes and seconds at characters 1-2, 4-5 and 7-8, separated by
// any character; a blank counts as 0. False, with value untouched, for a shorter text, another
// character in a digit place, or an hour above 23 or minute or second above 59.
bool TextToTime(std::string_view text, double& value);

// Seven letters for bits 0 to 6, "-" for a clear bit.
std::string AccessToText(uint32_t bits);
// Sets the bit of every one of the first seven characters that is not "-".
uint32_t TextToAccess(std::string_view text);

std::string DomainTypeName(int type);

// A stored rule weight index (0 to 3 mean +1 to +4, 4 to 7 mean -1 to -4) and the meter value
// (-4 to 4, never 0). Values outside those ranges give 0 and 0.
int IndexToMeter(int index);
int MeterToIndex(int value);

// The CRC-32 register of the text's bytes (not inverted at the end).
uint32_t NameHash(std::string_view text);

}  // namespace quillon

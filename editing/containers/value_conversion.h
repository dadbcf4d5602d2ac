#pragma once
// The number and flag forms of text that data containers use when a value is read or written in
// another kind than the stored one. None of these raise.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

// The text as a 64-bit decimal number; failing that as a floating number truncated toward zero;
// failing that too 0. Blanks around the number are allowed.
int64_t TextToInt64(std::string_view text);
// The text as a floating number, 0 when it is not one.
double TextToFloat(std::string_view text);
// A double truncated toward zero, 0 when it does not fit (NaN included).
int64_t FloatToInt64(double value);
int32_t FloatToInt32(double value);
// Scientific notation with the fewest digits that read back to the same double ("1.27e+01").
std::string FloatToText(double value);
// "1", "YES", "ON" and "OK" in any case are true; with wide_rules "TRUE" is true as well.
bool TextToBool(std::string_view text, bool wide_rules);
// ASCII case-insensitive three-way comparison.
int CompareTextNoCase(std::string_view a, std::string_view b);

}  // namespace quillon

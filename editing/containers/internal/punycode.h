#pragma once
// Punycode (RFC 3492) with its standard parameters, on Unicode code points. Letters keep their
// case; nothing is folded or normalised.

#include <string>
#include <string_view>

namespace quillon {

// False on arithmetic overflow (only for absurdly long input).
bool PunycodeEncode(std::u32string_view input, std::string& output);
// False for a non-basic character before the last "-", a character that is not a digit, a
// truncated number, overflow, or a result that is not a Unicode scalar value. output is left
// untouched on failure.
bool PunycodeDecode(std::string_view input, std::u32string& output);

// UTF-16 and code points; an unpaired surrogate stands for itself.
std::u32string Utf16ToCodePoints(std::u16string_view text);
std::u16string CodePointsToUtf16(std::u32string_view points);

}  // namespace quillon

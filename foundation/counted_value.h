#pragma once
// Counted values: a 32-bit little-endian length L, then L bytes. A driver returns one per field,
// and a field lookup in a record block points at the length word of the item. A length of -1
// stands for "nothing". The conversions take nullptr as an absent value.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// The L bytes as text; empty for nullptr or -1.
std::string CountedToStr(const uint8_t* counted);
// The 32-bit value when L is exactly 4; otherwise 0.
int32_t CountedToInt(const uint8_t* counted);
// L 4: the value sign-extended; L 8: the 64-bit value; otherwise 0.
int64_t CountedToInt64(const uint8_t* counted);
// A counted value holding the text's bytes.
std::vector<uint8_t> StrToCounted(std::string_view text);
// A tagged item: 4-byte tag, 4-byte length, the text's bytes.
std::vector<uint8_t> StrToItem(uint32_t tag, std::string_view text);

}  // namespace quillon

/*
 * Checks the counted-value helpers against hex fixtures. A counted value is a 4-byte little-endian
 * length followed by that many bytes. The tests read such values as text and as integers, and
 * build them from text.
 */
#include "foundation/counted_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/tests/tld_test_bytes.h"

namespace quillon {
namespace {

using test::Hex;
using test::ToHex;

struct CountedCase {
  const char* name;
  // Hex of the whole counted value, length included.
  const char* counted;  // null: no value
  const char* text;     // the bytes of CountedToStr, in hex
  int32_t int_value;
  int64_t int64_value;
};

TEST(CountedValue, Conversions) {
  // A null pointer, a length of all ones, and a zero length all read as empty. An integer comes
  // out only when the length matches its size exactly: two bytes give 0, and four bytes read as
  // int64 are sign-extended, so ffffffff gives -1.
  const CountedCase cases[] = {
      {"absent", nullptr, "", 0, 0},
      {"nothing", "ffffffff", "", 0, 0},
      {"empty", "00000000", "", 0, 0},
      {"text", "03000000 616263", "616263", 0, 0},
      {"four bytes", "04000000 ffffffff", "ffffffff", -1, -1},
      {"four bytes positive", "04000000 78563412", "78563412", 0x12345678, 0x12345678},
      {"eight bytes", "08000000 0100000002000000", "0100000002000000", 0, 0x0000000200000001},
      {"two bytes", "02000000 3412", "3412", 0, 0},
  };
  for (const CountedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = c.counted ? Hex(c.counted) : std::vector<uint8_t>();
    const uint8_t* counted = c.counted ? bytes.data() : nullptr;
    std::string text = CountedToStr(counted);
    EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
              ToHex(Hex(c.text)));
    EXPECT_EQ(CountedToInt(counted), c.int_value);
    EXPECT_EQ(CountedToInt64(counted), c.int64_value);
  }
}

TEST(CountedValue, BuiltFromText) {
  EXPECT_EQ(ToHex(StrToCounted("abc")), ToHex(Hex("03000000 616263")));
  EXPECT_EQ(ToHex(StrToCounted("")), ToHex(Hex("00000000")));
  // StrToItem puts its number first as four little-endian bytes (9), then the length (2), then the
  // bytes.
  EXPECT_EQ(ToHex(StrToItem(9, "ab")), ToHex(Hex("09000000 02000000 6162")));
  EXPECT_EQ(ToHex(StrToItem(9, "")), ToHex(Hex("09000000 00000000")));
  // The round trip keeps an embedded zero byte, so the length, not a terminator, bounds the text.
  EXPECT_EQ(CountedToStr(StrToCounted(std::string("a\0b", 3)).data()), std::string("a\0b", 3));
}

}  // namespace
}  // namespace quillon

/*
 * Reads and builds counted values: a 4-byte little-endian length, then that many bytes. The
 * readers go through CountedLength, so a null pointer and the reserved length 0xFFFFFFFF both read
 * as length 0. The writers go through CheckedTextLength, which throws Error for any text whose
 * size would reach that reserved value.
 */
#include "foundation/counted_value.h"

#include <cstring>

#include "foundation/error.h"
#include "foundation/little_endian.h"

namespace quillon {

namespace {

constexpr uint32_t kNothing = 0xFFFFFFFF;

uint32_t CountedLength(const uint8_t* counted) {
  if (counted == nullptr) return 0;
  uint32_t length = LoadLe32(counted);
  return length == kNothing ? 0 : length;
}

// A size of exactly 0xFFFFFFFF would be read back as nothing, so it is refused along with anything
// larger.
uint32_t CheckedTextLength(std::string_view text) {
  if (text.size() >= kNothing) throw Error("Length value is too large");
  return static_cast<uint32_t>(text.size());
}

}  // namespace

std::string CountedToStr(const uint8_t* counted) {
  uint32_t length = CountedLength(counted);
  if (length == 0) return {};
  return std::string(reinterpret_cast<const char*>(counted + 4), length);
}

int32_t CountedToInt(const uint8_t* counted) {
  if (CountedLength(counted) != 4) return 0;
  return static_cast<int32_t>(LoadLe32(counted + 4));
}

int64_t CountedToInt64(const uint8_t* counted) {
  switch (CountedLength(counted)) {
    case 4:
      // The cast to int32_t comes first so a four-byte value is sign-extended: bytes FF FF FF FF
      // give -1, not 4294967295.
      return static_cast<int32_t>(LoadLe32(counted + 4));
    case 8:
      return static_cast<int64_t>(LoadLe64(counted + 4));
    default:
      return 0;
  }
}

std::vector<uint8_t> StrToCounted(std::string_view text) {
  uint32_t length = CheckedTextLength(text);
  std::vector<uint8_t> counted(4 + size_t{length});
  StoreLe32(counted.data(), length);
  if (length > 0) std::memcpy(counted.data() + 4, text.data(), length);
  return counted;
}

std::vector<uint8_t> StrToItem(uint32_t tag, std::string_view text) {
  uint32_t length = CheckedTextLength(text);
  std::vector<uint8_t> item(8 + size_t{length});
  StoreLe32(item.data(), tag);
  StoreLe32(item.data() + 4, length);
  if (length > 0) std::memcpy(item.data() + 8, text.data(), length);
  return item;
}

}  // namespace quillon

#include "foundation/crc32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

// The register is the complement of the CRC-32 of zlib and PKZIP.
TEST(Crc32Register, KnownValues) {
  struct Case {
    std::string_view text;
    uint32_t crc32;
  };
  const Case cases[] = {
      {"", 0x00000000},
      {"a", 0xE8B7BE43},
      {"123456789", 0xCBF43926},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339},
  };
  for (const Case& c : cases) EXPECT_EQ(Crc32Register(c.text), ~c.crc32) << c.text;
}

TEST(Crc32Register, NoBytesGiveTheStartValue) {
  const char byte = 'x';
  EXPECT_EQ(Crc32Register(&byte, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32Register(&byte, -5), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32Register(nullptr, 10), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32Register(std::span<const uint8_t>()), 0xFFFFFFFFu);
}

// The bulk paths (eight aligned bytes at a time, or 16-byte folds where the processor multiplies
// without carries) must agree with the one-byte-at-a-time definition for every length and
// alignment.
TEST(Crc32Register, AllLengthsAndAlignmentsMatchTheBytewiseDefinition) {
  std::vector<uint8_t> data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 17);
  auto bytewise = [](const uint8_t* p, size_t n) {
    uint32_t reg = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
      reg ^= p[i];
      for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320 : reg >> 1;
    }
    return reg;
  };
  for (size_t offset = 0; offset < 8; ++offset)
    for (size_t n = 0; n + offset <= data.size(); n += 7)
      ASSERT_EQ(Crc32Register(&data[offset], static_cast<int64_t>(n)), bytewise(&data[offset], n))
          << "offset " << offset << " length " << n;

  std::vector<uint8_t> large(70000);
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i * 7 + i / 509);
  for (size_t n : {64u, 127u, 128u, 1000u, 4096u, 65536u + 17u})
    EXPECT_EQ(Crc32Register(&large[3], static_cast<int64_t>(n)), bytewise(&large[3], n)) << n;
}

}  // namespace
}  // namespace quillon

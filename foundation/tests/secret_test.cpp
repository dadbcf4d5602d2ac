/*
 * Checks the helpers that zero secret values in place. Wipe overwrites every byte of strings,
 * vectors, arrays, spans and plain structs while keeping their size, and WipeAndClear also empties
 * containers. WipeOnExit wipes when its scope ends, including during unwinding, and SecretBytes
 * holds a byte buffer that can be copied, moved and cleared. Results are checked through AllZero
 * or by comparison with zero-filled values of the same size.
 */
#include "foundation/secret.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillon {
namespace {

// A plain struct of key bytes and a mask, used to show that Wipe zeroes a whole object, the
// integer field included.
struct Keys {
  std::array<uint8_t, 8> key;
  uint32_t mask;
};

bool AllZero(std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

TEST(Secret, WipeZeroFillsWhatTheValueHoldsAndKeepsItsSize) {
  // Longer than typical short-string storage, so the characters sit in a separate buffer that Wipe
  // must reach through the string.
  std::string text = "a password longer than any short-string buffer";
  const size_t size = text.size();
  Wipe(text);
  EXPECT_EQ(text, std::string(size, '\0'));

  std::vector<uint8_t> bytes = {1, 2, 3};
  Wipe(bytes);
  EXPECT_EQ(bytes, std::vector<uint8_t>(3, 0));

  std::u16string wide = u"wide";
  Wipe(wide);
  EXPECT_EQ(wide, std::u16string(4, u'\0'));

  uint8_t array[5] = {9, 9, 9, 9, 9};
  Wipe(array);
  EXPECT_TRUE(AllZero(array));

  Keys keys{{1, 2, 3, 4, 5, 6, 7, 8}, 0xA7A7A7A7};
  Wipe(keys);
  EXPECT_TRUE(AllZero(keys.key));
  EXPECT_EQ(keys.mask, 0u);
}

TEST(Secret, WipeOfASpanTouchesOnlyItsBytes) {
  std::array<uint8_t, 6> bytes = {1, 2, 3, 4, 5, 6};
  // Only the three bytes at indexes 2 to 4 are zeroed; the bytes on either side stay.
  Wipe(std::span<uint8_t>(bytes).subspan(2, 3));
  EXPECT_EQ(bytes, (std::array<uint8_t, 6>{1, 2, 0, 0, 0, 6}));

  WipeBytes(nullptr, 4);  // nothing to do, and no fault
  WipeBytes(bytes.data(), 0);
  EXPECT_EQ(bytes[0], 1);
}

TEST(Secret, WipeAndClearEmptiesTheContainer) {
  std::string text = "secret";
  WipeAndClear(text);
  EXPECT_TRUE(text.empty());
  std::vector<uint8_t> bytes = {1, 2};
  WipeAndClear(bytes);
  EXPECT_TRUE(bytes.empty());
}

// The guard stands in for a catch block that wipes and throws again.
TEST(Secret, WipeOnExitWipesOnEveryWayOut) {
  Keys keys{{1, 2, 3, 4, 5, 6, 7, 8}, 0xA7};
  std::string text = "secret";
  try {
    WipeOnExit wipe_keys(keys);
    WipeOnExit wipe_text(text);
    throw std::runtime_error("fails");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(AllZero(keys.key));
  EXPECT_EQ(keys.mask, 0u);
  EXPECT_TRUE(text.empty());

  // The guard left the string above empty, but an array cannot shrink, so it is only zeroed.
  std::array<uint8_t, 2> kept = {5, 6};
  { WipeOnExit wipe_kept(kept); }
  EXPECT_EQ(kept, (std::array<uint8_t, 2>{0, 0}));  // a plain object keeps its size
}

TEST(Secret, SecretBytesCopiesMovesAndClears) {
  const uint8_t raw[] = {1, 2, 3};
  SecretBytes a(raw);
  SecretBytes b(std::string_view("xy"));
  EXPECT_EQ(std::vector<uint8_t>(b.span().begin(), b.span().end()),
            (std::vector<uint8_t>{'x', 'y'}));

  b = a;
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b.data()[2], 3);
  EXPECT_EQ(a.size(), 3u);

  // Copy assignment above left the source intact, whereas the move constructor and move assignment
  // leave their source empty.
  SecretBytes c(std::move(a));
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(c.size(), 3u);

  b = std::move(c);
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(b.size(), 3u);

  b.Clear();
  EXPECT_TRUE(b.empty());
  // A SecretBytes built from a size starts zero-filled.
  EXPECT_TRUE(AllZero(SecretBytes(size_t{4}).span()));
}

}  // namespace
}  // namespace quillon

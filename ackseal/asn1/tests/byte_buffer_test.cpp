/*
 * Exercises the growable byte buffer: growth, appending a slice of itself, resizing with zero
 * fill, copy, move, clear and the size limit, and checks that an empty buffer reports a null data
 * pointer.
 */
#include "ackseal/asn1/byte_buffer.h"

#include <gtest/gtest.h>

#include "foundation/error.h"

namespace quillon::ackseal {
namespace {

TEST(ByteBuffer, GrowsKeepingItsBytes) {
  ByteBuffer b;
  EXPECT_EQ(b.data(), nullptr);
  for (int i = 0; i < 100; ++i) b.Append(static_cast<uint8_t>(i));
  ASSERT_EQ(b.size(), 100u);
  // Appending a part of itself while the block moves.
  b.Append(b.span().subspan(10, 5));
  EXPECT_EQ(ToHex(b.span().last(5)), "0A0B0C0D0E");
  b.Resize(3);
  EXPECT_EQ(ToHex(b), "000102");
  // Growing back from three to five bytes fills the two new bytes with zeros, not with the bytes
  // cut off earlier.
  b.Resize(5);
  EXPECT_EQ(ToHex(b), "0001020000");
  ByteBuffer copy = b;
  EXPECT_EQ(copy, b);
  ByteBuffer moved = std::move(copy);
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(moved, b);
  b.Clear();
  EXPECT_TRUE(b.empty());
  EXPECT_EQ(b.data(), nullptr);
  EXPECT_EQ(ByteBuffer::FromText("AB"), (ByteBuffer{0x41, 0x42}));
  EXPECT_THROW(ByteBuffer(ByteBuffer::kMaxSize + 1), Error);
}

}  // namespace
}  // namespace quillon::ackseal

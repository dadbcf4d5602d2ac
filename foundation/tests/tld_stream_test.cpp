/*
 * Checks the tag-length-value writers and the counted reader of TltldStream. A stream is built
 * with a tag width and a length width from 0 to 4 bytes, and each item is written as its tag, its
 * length and its value, every field little-endian. Writer cases compare bytes with hex. Refusal
 * cases show that an item whose tag or length does not fit its width raises an Error before any of
 * its bytes are written. The last tests cover the counted 64-bit read and short reads.
 */
#include "foundation/tld_stream.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "foundation/error.h"
#include "foundation/tests/tld_test_bytes.h"

namespace quillon {
namespace {

using test::Hex;
using test::ToHex;

std::string Written(const TltldStream& s) {
  return ToHex(s.Memory(), static_cast<size_t>(s.Size()));
}

// The widths go to the constructor, so each case can try field sizes other than four bytes.
struct WriteCase {
  const char* name;
  uint8_t tag_width;
  uint8_t length_width;
  std::function<void(TltldStream&)> write;
  const char* expected;
};

// WriteIntItem writes only the low size bytes of its value, so 0x01020304 with size 2 gives 04 03.
// With both widths 0 and size 0, nothing at all is written. The largest length a width allows,
// 65535 for two bytes, still passes.
TEST(TltldStream, WritersProduceTheExactBytes) {
  const WriteCase cases[] = {
      {"int64 item", 4, 4, [](TltldStream& s) { s.WriteInt64Item(5, 1); },
       "05000000 08000000 0100000000000000"},
      {"int64 item, negative", 4, 4, [](TltldStream& s) { s.WriteInt64Item(6, -2); },
       "06000000 08000000 feffffffffffffff"},
      {"empty string item", 4, 4, [](TltldStream& s) { s.WriteStrItem(7, ""); },
       "07000000 00000000"},
      {"string item", 4, 4, [](TltldStream& s) { s.WriteStrItem(7, "ab"); },
       "07000000 02000000 6162"},
      {"int item", 4, 4, [](TltldStream& s) { s.WriteIntItem(3, -2, 4); },
       "03000000 04000000 feffffff"},
      {"int item, low two bytes", 4, 4, [](TltldStream& s) { s.WriteIntItem(3, 0x01020304, 2); },
       "03000000 02000000 0403"},
      {"largest tag", 4, 4, [](TltldStream& s) { s.WriteTag(0xFFFFFFFF); }, "ffffffff"},
      {"raw signed word", 4, 4, [](TltldStream& s) { s.WriteInt32(-1); }, "ffffffff"},
      {"raw unsigned word", 4, 4, [](TltldStream& s) { s.WriteInt32(0x12345678u); }, "78563412"},
      {"narrow widths", 1, 2, [](TltldStream& s) { s.WriteStrItem(0xAB, "x"); }, "ab 0100 78"},
      {"three-byte widths", 3, 3, [](TltldStream& s) { s.WriteIntItem(0xFFFFFF, 1, 1); },
       "ffffff 010000 01"},
      {"zero widths", 0, 0, [](TltldStream& s) { s.WriteIntItem(0, 9, 0); }, ""},
      {"length at its width's limit", 4, 2, [](TltldStream& s) { s.WriteLength(65535); }, "ffff"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TltldStream s(c.tag_width, c.length_width);
    c.write(s);
    EXPECT_EQ(Written(s), ToHex(Hex(c.expected)));
  }
}

struct RefusalCase {
  const char* name;
  uint8_t tag_width;
  uint8_t length_width;
  std::function<void(TltldStream&)> write;
  const char* message;
};

// Each case first writes one word and then attempts a refused write. The stream must still hold
// just that word, with the position after it, which proves the checks run before anything goes
// out.
TEST(TltldStream, RefusedItemsLeaveTheStreamUnchanged) {
  const RefusalCase cases[] = {
      {"tag over one byte", 1, 4, [](TltldStream& s) { s.WriteTag(256); },
       "Tag value is too large"},
      {"string item tag", 1, 4, [](TltldStream& s) { s.WriteStrItem(256, "x"); },
       "Tag value is too large"},
      {"int item tag", 2, 4, [](TltldStream& s) { s.WriteIntItem(65536, 1, 4); },
       "Tag value is too large"},
      {"int64 item tag", 2, 2, [](TltldStream& s) { s.WriteInt64Item(70000, 1); },
       "Tag value is too large"},
      {"length over one byte", 4, 1, [](TltldStream& s) { s.WriteLength(256); },
       "Length value is too large"},
      {"string over one-byte length", 4, 1,
       [](TltldStream& s) { s.WriteStrItem(1, std::string(256, 'a')); },
       "Length value is too large"},
      {"int item size over length width", 4, 0, [](TltldStream& s) { s.WriteIntItem(1, 5, 4); },
       "Length value is too large"},
      // The length 8 of a 64-bit item is checked before the tag goes out.
      {"int64 item with zero length width", 4, 0, [](TltldStream& s) { s.WriteInt64Item(1, 5); },
       "Length value is too large"},
      // A 32-bit value has only four bytes to give.
      {"int item size above 4", 4, 4, [](TltldStream& s) { s.WriteIntItem(1, 5, 5); },
       "Length value is too large"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    TltldStream s(c.tag_width, c.length_width);
    s.WriteInt32(0xA1B2C3D4u);
    try {
      c.write(s);
      ADD_FAILURE() << "no exception";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(s.Size(), 4);
    EXPECT_EQ(s.Position(), 4);
    EXPECT_EQ(Written(s), "d4 c3 b2 a1");
  }
}

// Widths of 0 to 4 work in the cases above; a 5 for either width throws at construction, not at
// the first write.
TEST(TltldStream, WidthsAboveFourAreRefused) {
  EXPECT_THROW(TltldStream(5, 4), Error);
  EXPECT_THROW(TltldStream(4, 5), Error);
}

struct CountedCase {
  const char* name;
  uint8_t length_width;
  const char* input;
  int64_t value;        // when message is null
  const char* message;  // the error raised, or null
};

// ReadCountedInt64 reads a length in the length width, then that many bytes as an unsigned
// little-endian value, so four ff bytes give 0xFFFFFFFF and not -1. A length above 8, ffffffff
// included, is an invalid length, and running out of bytes is a read error. After either error,
// the position is back at 0.
TEST(TltldStream, ReadCountedInt64) {
  const CountedCase cases[] = {
      {"two bytes", 4, "02000000 3412", 0x1234, nullptr},
      {"empty", 4, "00000000", 0, nullptr},
      {"four bytes are not sign-extended", 4, "04000000 ffffffff", 0xFFFFFFFF, nullptr},
      {"eight bytes", 4, "08000000 0100000000000080", INT64_MIN + 1, nullptr},
      {"two-byte length", 2, "0200 3412", 0x1234, nullptr},
      {"length 9", 4, "09000000 000000000000000000", 0, "Invalid length value"},
      {"length -1", 4, "ffffffff 00000000", 0, "Invalid length value"},
      {"value cut short", 4, "03000000 0102", 0, "Stream read error"},
      {"length cut short", 4, "0300", 0, "Stream read error"},
  };
  for (const CountedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The tag width plays no part in this reader; only the length width varies.
    TltldStream s(4, c.length_width);
    auto bytes = Hex(c.input);
    s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    if (c.message == nullptr) {
      EXPECT_EQ(s.ReadCountedInt64(), c.value);
      continue;
    }
    try {
      s.ReadCountedInt64();
      ADD_FAILURE() << "no exception";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(s.Position(), 0);
  }
}

// Nine bytes are loaded, so the third four-byte read finds one byte left, throws, and does not
// move the position from 8.
TEST(TltldStream, ReadWordsAndShortReads) {
  TltldStream s;
  auto bytes = Hex("feffffff 785634 12 ab");
  s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  s.SetPosition(0);
  EXPECT_EQ(s.ReadInt32(), -2);
  EXPECT_EQ(s.ReadUInt32(), 0x12345678u);
  EXPECT_THROW(s.ReadUInt32(), Error);
  EXPECT_EQ(s.Position(), 8);
}

}  // namespace
}  // namespace quillon

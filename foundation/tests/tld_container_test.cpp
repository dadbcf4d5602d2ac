/*
 * Checks TltldContainer and the record block it holds: a 32-bit size word N, low byte first, then
 * N bytes of items, each a 32-bit tag, a 32-bit length and that many value bytes. Scanning stops
 * at a tag-0 item or at an item that does not fit inside N. FindTag, GetField, SetField and
 * DeleteItem therefore see only the usable items before that point, while ValidateRecordBlock and
 * TltldItemReader report the damage. Cases are written as hex, and worked sizes check the size
 * word after each change.
 */
#include "foundation/tld_container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/error.h"
#include "foundation/tests/tld_test_bytes.h"
#include "foundation/tld_block.h"

namespace quillon {
namespace {

using test::Hex;
using test::ToHex;

// Hex of exactly the block the container holds, size word included.
std::string BlockHex(const TltldContainer& c) {
  return ToHex(c.Data(), c.Size());
}

TltldContainer FromHex(const char* hex) {
  auto bytes = Hex(hex);
  return TltldContainer(bytes.data(), bytes.size());
}

// Tag 1 (int 7) at offset 0, tag 2 ("ab") at 12, tag 1 again ("x") at 22.
const char* const kBlock =
    "1f000000 01000000 04000000 07000000 02000000 02000000 6162 01000000 01000000 78";

// offset is the item's position counted from just after the size word, or -1 when the tag is not
// found.
struct FindCase {
  const char* name;
  const char* block;
  uint32_t tag;
  int64_t offset;
  const char* counted;  // the field's counted value when found
};

TEST(TltldContainer, FindTagAndGetFieldStopAtTheEndOfUsableItems) {
  // In kBlock, N = 0x1f = 31 = 12 + 10 + 9 item bytes. In the damaged case N = 0x14 = 20: the
  // first item takes 10 bytes, and the second claims 0x64 = 100 value bytes, far past N, so the
  // scan stops there.
  const FindCase cases[] = {
      {"first item", kBlock, 1, 0, "04000000 07000000"},
      {"later item", kBlock, 2, 12, "02000000 6162"},
      {"absent tag", kBlock, 3, -1, nullptr},
      {"tag 0 is never found", kBlock, 0, -1, nullptr},
      {"empty block", "00000000", 1, -1, nullptr},
      {"a tag-0 item ends the scan", "10000000 00000000 00000000 01000000 00000000", 1, -1,
       nullptr},
      {"value runs past the size word", "14000000 01000000 02000000 6162 02000000 64000000 6364", 2,
       -1, nullptr},
      {"items before a damaged one are found",
       "14000000 01000000 02000000 6162 02000000 64000000 6364", 1, 0, "02000000 6162"},
      {"header runs past the size word", "0e000000 01000000 02000000 6162 02000000", 2, -1,
       nullptr},
      {"bytes beyond the size word are not the block",
       "0a000000 01000000 02000000 6162 02000000 00000000", 2, -1, nullptr},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.name);
    TltldContainer block = FromHex(c.block);
    EXPECT_EQ(block.FindTag(c.tag), c.offset);
    // GetField points at the length word, so the expected bytes are the length followed by the
    // value.
    const uint8_t* field = block.GetField(c.tag);
    if (c.counted == nullptr) {
      EXPECT_EQ(field, nullptr);
    } else {
      ASSERT_NE(field, nullptr);
      auto expected = Hex(c.counted);
      EXPECT_EQ(ToHex(field, expected.size()), ToHex(expected));
    }
  }
}

TEST(TltldContainer, ConstructionCopiesOnlyTheBlockAndRefusesATruncatedOne) {
  EXPECT_EQ(BlockHex(TltldContainer()), "00 00 00 00");
  EXPECT_EQ(BlockHex(TltldContainer(nullptr, 0)), "00 00 00 00");

  // N = 10 covers one 10-byte item, so the copy is 14 bytes and the trailing eeee is left out.
  auto bytes = Hex("0a000000 01000000 02000000 6162 eeee");
  TltldContainer copy(bytes.data(), bytes.size());
  EXPECT_EQ(copy.Size(), 14u);
  EXPECT_NE(copy.Data(), bytes.data());

  struct {
    const char* name;
    size_t available;
  } truncated[] = {{"size word cut", 3}, {"items cut", 13}, {"nothing", 0}};
  // Each count is short of the 14 bytes the size word calls for, and 3 cannot even hold the size
  // word itself.
  for (const auto& t : truncated) {
    SCOPED_TRACE(t.name);
    try {
      TltldContainer c(bytes.data(), t.available);
      ADD_FAILURE() << "no exception";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "Record block is truncated");
    }
  }
}

struct SetCase {
  const char* name;
  const char* block;
  uint32_t tag;
  const char* value;
  const char* result;
};

TEST(TltldContainer, SetField) {
  // Appending a 12-byte item to N = 10 gives 0x16 = 22. Moving tag 1 with a 3-byte value removes
  // its 10-byte item and appends an 11-byte one, giving 20 - 10 + 11 = 21 = 0x15. In the
  // damaged-tail case the new 9-byte item goes before the 4 unusable bytes, so 10 + 9 + 4 = 23 =
  // 0x17.
  const SetCase cases[] = {
      {"new field is appended", "0a000000 01000000 02000000 6162", 2, "07000000",
       "16000000 01000000 02000000 6162 02000000 04000000 07000000"},
      {"same length is replaced in place", "14000000 01000000 02000000 6162 02000000 02000000 6364",
       1, "7a7a", "14000000 01000000 02000000 7a7a 02000000 02000000 6364"},
      {"another length moves the item to the end",
       "14000000 01000000 02000000 6162 02000000 02000000 6364", 1, "78797a",
       "15000000 02000000 02000000 6364 01000000 03000000 78797a"},
      // A stale second occurrence would otherwise shadow the change or reach the store.
      {"in place, later occurrences go", kBlock, 1, "08000000",
       "16000000 01000000 04000000 08000000 02000000 02000000 6162"},
      {"moved, later occurrences go", kBlock, 1, "ff",
       "13000000 02000000 02000000 6162 01000000 01000000 ff"},
      {"an empty value", "0a000000 01000000 02000000 6162", 1, "", "08000000 01000000 00000000"},
      {"into the empty block", "00000000", 3, "6869", "0a000000 03000000 02000000 6869"},
      // A field added after a tag-0 item could never be found again; it goes before it and
      // the bytes after it stay.
      {"before a tag-0 item", "10000000 00000000 00000000 01000000 00000000", 1, "aa",
       "19000000 01000000 01000000 aa 00000000 00000000 01000000 00000000"},
      {"before a damaged tail", "0e000000 01000000 02000000 6162 02000000", 2, "bb",
       "17000000 01000000 02000000 6162 02000000 01000000 bb 02000000"},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    TltldContainer block = FromHex(c.block);
    auto value = Hex(c.value);
    block.SetField(c.tag, static_cast<uint32_t>(value.size()), value.data());
    EXPECT_EQ(BlockHex(block), ToHex(Hex(c.result)));
    // After each set, the field must read back through GetField, with its value starting 4 bytes
    // past the length word.
    const uint8_t* field = block.GetField(c.tag);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(ToHex(field + 4, value.size()), ToHex(value));
  }
}

TEST(TltldContainer, SetFieldTakesAValueFromTheBlockItself) {
  // GetField(2) + 3 is the last byte of tag 2's length word, a zero, so the value copied is 00 63
  // 64. The source lies inside the block, so it must be read before the block is rewritten.
  TltldContainer block = FromHex("14000000 01000000 02000000 6162 02000000 02000000 6364");
  // Tag 1 moves to the end, past the value of tag 2 that it copies.
  block.SetField(1, 3, block.GetField(2) + 3);
  EXPECT_EQ(BlockHex(block),
            ToHex(Hex("15000000 02000000 02000000 6364 01000000 03000000 006364")));
}

TEST(TltldContainer, SetFieldRefusesTagZero) {
  TltldContainer block = FromHex(kBlock);
  // The throw leaves the block byte for byte as it was.
  EXPECT_THROW(block.SetField(0, 1, "x"), Error);
  EXPECT_EQ(BlockHex(block), ToHex(Hex(kBlock)));
}

TEST(TltldContainer, DeleteItemTakesOnlyWholeItems) {
  TltldContainer block = FromHex(kBlock);
  // Only offsets where an item starts are accepted. -1, 1 and 23 fall before or inside items, 31
  // is the end at N, and 40 is past it.
  for (int64_t bad : {-1, 1, 22 + 1, 31, 40}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(block.DeleteItem(bad));
    EXPECT_EQ(BlockHex(block), ToHex(Hex(kBlock)));
  }
  // Removing the 10-byte tag 2 item leaves N = 31 - 10 = 21 = 0x15.
  EXPECT_TRUE(block.DeleteItem(12));
  EXPECT_EQ(BlockHex(block),
            ToHex(Hex("15000000 01000000 04000000 07000000 01000000 01000000 78")));

  // An item whose value runs past the block is not deleted (nor anything after the block).
  TltldContainer lying = FromHex("0e000000 01000000 02000000 6162 02000000");
  // Offset 10 starts a header that N = 14 cuts short, so it is not a whole item.
  EXPECT_FALSE(lying.DeleteItem(10));
}

struct ValidateCase {
  const char* name;
  const char* bytes;
  int64_t available;  // -1: all the bytes
  bool valid;
};

TEST(RecordBlock, Validate) {
  // A block is valid when its N fits within the bytes available and each item up to a tag-0 one
  // fits within N. In the tag-0 case the length ffffffff is never checked, while on a tag-1 item
  // the same length fails.
  const ValidateCase cases[] = {
      {"empty block", "00000000", -1, true},
      {"well formed", kBlock, -1, true},
      {"with bytes after the block", "0a000000 01000000 02000000 6162 ffff", -1, true},
      {"a tag-0 item ends it", "0c000000 00000000 ffffffff ffffffff", -1, true},
      {"no size word", "000000", -1, false},
      {"size word beyond the bytes received", "0a000000 01000000 02000000 61", -1, false},
      {"available shorter than the buffer", "0a000000 01000000 02000000 6162", 13, false},
      {"value runs past N", "14000000 01000000 02000000 6162 02000000 64000000 6364", -1, false},
      {"header runs past N", "0e000000 01000000 02000000 6162 02000000", -1, false},
      {"length of -1", "0c000000 01000000 ffffffff 00000000", -1, false},
  };
  for (const ValidateCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = Hex(c.bytes);
    size_t available = c.available < 0 ? bytes.size() : static_cast<size_t>(c.available);
    EXPECT_EQ(ValidateRecordBlock(bytes.data(), available), c.valid);
  }
  // A null pointer with no bytes is invalid, having no size word.
  EXPECT_FALSE(ValidateRecordBlock(nullptr, 0));
}

TEST(RecordBlock, ReaderYieldsItemsInOrderAndReportsDamage) {
  auto bytes = Hex("14000000 01000000 02000000 6162 02000000 64000000 6364");
  // The reader takes the items after the size word together with their length N, here 0x14.
  TltldItemReader reader(bytes.data() + 4, 0x14);
  TltldItem item;
  ASSERT_TRUE(reader.Next(item));
  EXPECT_EQ(item.tag, 1u);
  EXPECT_EQ(item.length, 2u);
  EXPECT_EQ(item.offset, 0u);
  EXPECT_EQ(item.value, bytes.data() + 12);
  EXPECT_FALSE(reader.Next(item));
  EXPECT_TRUE(reader.Malformed());
  // Offset stays at 10, where the damaged item begins, and Next keeps returning false after that.
  EXPECT_EQ(reader.Offset(), 10u);
  EXPECT_FALSE(reader.Next(item));
}

}  // namespace
}  // namespace quillon

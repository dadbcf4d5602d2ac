/*
 * Tests the 12-byte packet header codec and ReadDeliverablePacket. That function reads from a byte
 * source until it finds a packet to deliver. It skips keep-alive packets with id 0 and a packet
 * whose id heads the abandoned list, refuses any payload above kMaxPacketPayload, and leaves the
 * delivered payload in a reusable buffer. ReadOne wraps one call and reads the first string
 * parameter; the table then checks the delivered id, the text and where the buffer position ends.
 * The last test reuses a buffer that still holds an earlier, longer payload.
 */
#include "control/packet_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/tld_params.h"
#include "testsupport/memory_channel.h"

namespace quillon {
namespace {

using testing::Concat;
using testing::Packet;
using testing::Params;

TEST(PacketHeaderTest, FieldsAreLittleEndianWithASignedCode) {
  uint8_t bytes[kPacketHeaderSize];
  // Id 0x04030201 gives bytes 1 2 3 4. Code -2 in two's complement gives FE FF FF FF. Length 32000
  // (0x7D00) gives 00 7D 00 00.
  EncodePacketHeader(TPacketHeader{0x04030201, -2, 32000}, bytes);
  const uint8_t expected[kPacketHeaderSize] = {1,    2,    3,    4,    0xFE, 0xFF,
                                               0xFF, 0xFF, 0x00, 0x7D, 0,    0};
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 12), std::vector<uint8_t>(expected, expected + 12));
  TPacketHeader decoded = DecodePacketHeader(bytes);
  EXPECT_EQ(decoded.id, 0x04030201u);
  EXPECT_EQ(decoded.code, -2);
  EXPECT_EQ(decoded.length, 32000u);
}

struct Delivery {
  bool ok;
  std::string error;
  TPacketHeader header;
  std::string text;  // the payload's first string parameter, if any
};

// Reads one deliverable packet from the bytes.
Delivery ReadOne(const std::vector<uint8_t>& bytes, TAbandonedIds& abandoned, TltldStream& buffer) {
  TMemoryByteSource source(bytes.data(), bytes.size());
  Delivery d{};
  d.ok = ReadDeliverablePacket(source, abandoned, d.header, buffer, d.error);
  // The text is read only after a delivery, and it is bounded by the header's length, not by what
  // the buffer happens to hold.
  if (d.ok) ReadStrParam(buffer, d.header.length, d.text);
  return d;
}

// A header that promises a payload without any payload bytes behind it, used for the length and
// cut-off cases.
std::vector<uint8_t> HeaderOnly(uint32_t id, uint32_t length) {
  std::vector<uint8_t> bytes(kPacketHeaderSize);
  EncodePacketHeader(TPacketHeader{id, 0, length}, bytes.data());
  return bytes;
}

std::vector<uint8_t> WithoutLast(std::vector<uint8_t> bytes, size_t count) {
  // Drops the last count bytes; count must not exceed the size.
  bytes.resize(bytes.size() - count);
  return bytes;
}

TEST(PacketReaderTest, DeliveryAndFailures) {
  // A string parameter takes a four-byte length word plus its bytes, so this text fills the
  // payload exactly to kMaxPacketPayload.
  const std::string largest(kMaxPacketPayload - 4, 'L');
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> abandoned;
    const char* error;  // empty: delivered
    uint32_t id;        // of the delivered packet
    std::string text;
  };
  // With 2 listed first, packet 1 does not head the abandoned list, so it is delivered. The length
  // limit is checked even for keep-alives, before any skipping. A keep-alive whose 2000 promised
  // bytes are missing fails with the skipping text, not the receiving one.
  const Case cases[] = {
      {"plain reply", Packet(5, 0, Params("hello")), {}, "", 5, "hello"},
      {"keep-alive replies are skipped, whatever their length",
       Concat(
           {Packet(0, 0), Packet(0, 3, std::vector<uint8_t>(2500, 1)), Packet(6, 0, Params("x"))}),
       {},
       "",
       6,
       "x"},
      {"abandoned replies are skipped in order",
       Concat({Packet(1, 0, Params("one")), Packet(2, 1, Params("two")),
               Packet(3, 0, Params("three"))}),
       {1, 2},
       "",
       3,
       "three"},
      {"only the first abandoned id is compared",
       Concat({Packet(1, 0, Params("one")), Packet(2, 0, Params("two"))}),
       {2, 1},
       "",
       1,
       "one"},
      {"the largest payload", Packet(9, 0, Params(largest)), {}, "", 9, largest},
      {"a payload one byte too long",
       HeaderOnly(9, kMaxPacketPayload + 1),
       {},
       "Data length is too big",
       0,
       ""},
      {"too long, even for a keep-alive",
       HeaderOnly(0, 0xFFFFFFFF),
       {},
       "Data length is too big",
       0,
       ""},
      {"no bytes", {}, {}, "Data receiving error", 0, ""},
      {"half a header", std::vector<uint8_t>(7, 0), {}, "Data receiving error", 0, ""},
      {"payload cut short",
       WithoutLast(Packet(4, 0, Params("abcdef")), 2),
       {},
       "Data receiving error",
       0,
       ""},
      {"skipped payload cut short", HeaderOnly(0, 2000), {}, "Data skipping error", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAbandonedIds abandoned;
    for (uint32_t id : c.abandoned) abandoned.Add(id);
    TltldStream buffer;
    Delivery d = ReadOne(c.bytes, abandoned, buffer);
    EXPECT_EQ(d.ok, *c.error == '\0');
    if (!d.ok) {
      EXPECT_EQ(d.error, c.error);
      continue;
    }
    EXPECT_EQ(d.header.id, c.id);
    EXPECT_EQ(d.text, c.text);
    // A position of four plus the text's length shows that the single parameter was read from the
    // start of the payload.
    EXPECT_EQ(buffer.Position(), static_cast<int64_t>(c.text.size() + 4));
  }
}

TEST(PacketReaderTest, TheAbandonedIdListLosesTheEntriesItMatched) {
  TAbandonedIds abandoned;
  abandoned.Add(1);
  abandoned.Add(2);
  abandoned.Add(9);
  TltldStream buffer;
  // Ids 1 and 2 are each taken when they head the list, packet 3 is delivered, and 9 remains as
  // the only entry.
  ReadOne(Concat({Packet(1, 0), Packet(2, 0), Packet(3, 0)}), abandoned, buffer);
  EXPECT_EQ(abandoned.Count(), 1u);
  EXPECT_TRUE(abandoned.TakeIfFirst(9));
}

// The buffer keeps bytes of a longer earlier packet; reading the shorter one must stop at its
// own length.
TEST(PacketReaderTest, ReadersOfAReusedBufferStopAtThePacketsLength) {
  TAbandonedIds abandoned;
  TltldStream buffer;
  ASSERT_TRUE(ReadOne(Packet(1, 0, Params("a long first reply", "second")), abandoned, buffer).ok);
  // 4 bytes: the length word of a text whose bytes would lie in the old data.
  Delivery d = ReadOne(Packet(2, 0, {0x08, 0, 0, 0}), abandoned, buffer);
  ASSERT_TRUE(d.ok);
  // The length word asks for 8 bytes, but the payload ends right after it, so the delivered text
  // is empty even though old bytes lie in the buffer past that point.
  EXPECT_EQ(d.header.length, 4u);
  EXPECT_EQ(d.text, "");
  std::string text;
  buffer.SetPosition(0);
  // A direct read with the same bound fails and leaves the position unmoved.
  EXPECT_FALSE(ReadStrParam(buffer, d.header.length, text));
  EXPECT_EQ(buffer.Position(), 0);
}

}  // namespace
}  // namespace quillon

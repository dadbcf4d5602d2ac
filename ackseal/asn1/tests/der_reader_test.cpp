/*
 * Tests the DER readers, mostly through a table whose rows name a reader, a hex input, the
 * expected outcome, the rendered value and the final position. Every row starts at position 0 and
 * shows the position contract: success moves past the element, refusal of a well-formed element
 * leaves the position as it was, and a malformed header moves it to the end of the data. Further
 * tests cover header decoding, reading SEQUENCE, SET and context frames in definite and indefinite
 * form, the nesting bound, whole-element copies, and round trips through the writer.
 */
#include "ackseal/asn1/der_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "ackseal/asn1/der_writer.h"
#include "testsupport/hex.h"

namespace quillon::ackseal {
namespace {

using testing::Hex;
using testing::HexOf;

// One value per reader under test, so a table row can say which reader to run without a function
// pointer of its own.
enum class Reader {
  kInteger,
  kInteger64,
  kEnumerated,
  kBigInteger,
  kBoolean,
  kNull,
  kOctetString,
  kContext1,  // ReadPrimitive for [1], context class
  kBitString,
  kCharacterString,
  kOid,
  kSkip,
};

// Runs one reader and renders what it read: decimal for integers, hexadecimal for bytes and big
// integers, "unused:bits" for bit strings, "tag:bytes" for character strings, dotted identifiers.
bool RunReader(Reader reader, DerData data, size_t& pos, std::string& out) {
  // Each case reads into a local and copies it into out only on success, so a refused read leaves
  // out as it was.
  switch (reader) {
    case Reader::kInteger: {
      int32_t v = 0;
      if (!ReadInteger(data, pos, v)) return false;
      out = std::to_string(v);
      return true;
    }
    case Reader::kInteger64: {
      int64_t v = 0;
      if (!ReadInteger64(data, pos, v)) return false;
      out = std::to_string(v);
      return true;
    }
    case Reader::kEnumerated: {
      int32_t v = 0;
      if (!ReadEnumerated(data, pos, v)) return false;
      out = std::to_string(v);
      return true;
    }
    case Reader::kBigInteger: {
      BigInteger v;
      if (!ReadBigInteger(data, pos, v)) return false;
      out = v.ToHex();
      return true;
    }
    case Reader::kBoolean: {
      bool v = false;
      if (!ReadBoolean(data, pos, v)) return false;
      out = v ? "true" : "false";
      return true;
    }
    // NULL carries no value, so out is set before reading; the table compares out only when the
    // read succeeded.
    case Reader::kNull:
      out = "null";
      return ReadNull(data, pos);
    case Reader::kOctetString: {
      ByteBuffer v;
      if (!ReadOctetString(data, pos, v)) return false;
      out = HexOf(v);
      return true;
    }
    case Reader::kContext1: {
      ByteBuffer v;
      if (!ReadPrimitive(data, pos, kClassContext, 1, v)) return false;
      out = HexOf(v);
      return true;
    }
    case Reader::kBitString: {
      ByteBuffer bits;
      uint8_t unused = 0;
      if (!ReadBitString(data, pos, bits, unused)) return false;
      out = std::to_string(unused) + ":" + HexOf(bits);
      return true;
    }
    case Reader::kCharacterString: {
      std::string text;
      uint8_t tag = 0;
      if (!ReadCharacterString(data, pos, text, &tag)) return false;
      // The text is turned back into bytes and shown as hex, so raw UTF8String or BMPString
      // content such as C3 A9 or 00 41 is compared byte for byte, with no decoding.
      out = std::to_string(tag) + ":" + HexOf(ByteBuffer::FromText(text));
      return true;
    }
    case Reader::kOid: {
      ObjectIdentifier oid;
      if (!ReadOid(data, pos, oid)) return false;
      out = oid.ToString();
      return true;
    }
    case Reader::kSkip:
      out = "skipped";
      return SkipElement(data, pos);
  }
  // Reached only for a value outside the enum.
  return false;
}

// Lets a row say "at the end of the data" without counting the input bytes, which matters for
// truncated and clamped inputs.
constexpr int kEnd = -1;  // the position ends at the end of the data

struct ReaderCase {
  const char* what;
  Reader reader;
  const char* input;
  bool ok;
  const char* value;  // when ok
  // Because every row starts at 0, a value of 0 after a refusal means the reader left the position
  // untouched.
  int pos_after;      // kEnd, or an offset (0: unchanged after a refusal)
};

// Worked rows: 02 02 FF 7F has content FF 7F, sign-extended to 0xFFFFFF7F, which is -129. 04 05 61
// 62 declares 5 bytes but only 2 follow, so the length is clamped, the read gives 6162 and stops
// at the end of the data. 24 80 opens a constructed indefinite OCTET STRING whose segments 04 02
// 61 62 and 04 01 63 join into 616263, and its 00 00 marker brings the position to 11. 06 02 88 37
// gives the subidentifier 0x08*128+0x37 = 1079 = 2*40+999, which is 2.999.
const ReaderCase kReaderCases[] = {
    // Integers: 1 to 4 (8) content bytes, sign-extended.
    {"integer -128", Reader::kInteger, "02 01 80", true, "-128", 3},
    {"integer 128", Reader::kInteger, "02 02 00 80", true, "128", 4},
    {"integer -129", Reader::kInteger, "02 02 FF 7F", true, "-129", 4},
    {"integer max", Reader::kInteger, "02 04 7F FF FF FF", true, "2147483647", 6},
    {"integer non-minimal", Reader::kInteger, "02 03 00 00 05", true, "5", 5},
    {"integer of 5 bytes", Reader::kInteger, "02 05 00 80 00 00 00", false, "", 0},
    {"integer64 of 5 bytes", Reader::kInteger64, "02 05 00 80 00 00 00", true, "2147483648", 7},
    {"integer64 min", Reader::kInteger64, "02 08 80 00 00 00 00 00 00 00", true,
     "-9223372036854775808", 10},
    {"integer64 of 9 bytes", Reader::kInteger64, "02 09 00 80 00 00 00 00 00 00 00", false, "", 0},
    {"integer without content", Reader::kInteger, "02 00", false, "", 0},
    {"integer constructed", Reader::kInteger, "22 03 02 01 01", false, "", 0},
    {"integer wrong tag", Reader::kInteger, "0A 01 01", false, "", 0},
    {"enumerated", Reader::kEnumerated, "0A 01 05", true, "5", 3},
    {"enumerated wrong tag", Reader::kEnumerated, "02 01 05", false, "", 0},
    {"big integer top bit is no sign", Reader::kBigInteger, "02 02 80 01", true, "8001", 4},
    {"big integer leading zero", Reader::kBigInteger, "02 03 00 80 01", true, "8001", 5},
    {"big integer zero", Reader::kBigInteger, "02 01 00", true, "0", 3},
    {"big integer without content", Reader::kBigInteger, "02 00", false, "", 0},
    // BOOLEAN and NULL.
    {"boolean false", Reader::kBoolean, "01 01 00", true, "false", 3},
    {"boolean 01 is true", Reader::kBoolean, "01 01 01", true, "true", 3},
    {"boolean FF", Reader::kBoolean, "01 01 FF", true, "true", 3},
    {"boolean of 2 bytes", Reader::kBoolean, "01 02 FF FF", false, "", 0},
    {"boolean empty", Reader::kBoolean, "01 00", false, "", 0},
    {"null", Reader::kNull, "05 00", true, "null", 2},
    {"null with long length form", Reader::kNull, "05 81 00", false, "", 0},
    {"null with content", Reader::kNull, "05 01 00", false, "", 0},
    // OCTET STRING: clamping, segments.
    {"octet string", Reader::kOctetString, "04 03 61 62 63", true, "616263", 5},
    {"empty octet string", Reader::kOctetString, "04 00", true, "", 2},
    {"declared longer than the data", Reader::kOctetString, "04 05 61 62", true, "6162", kEnd},
    {"long form length", Reader::kOctetString, "04 81 02 61 62", true, "6162", 5},
    {"length of INT32_MAX is clamped", Reader::kOctetString, "04 84 7F FF FF FF 61", true, "61",
     kEnd},
    {"indefinite segments", Reader::kOctetString, "24 80 04 02 61 62 04 01 63 00 00", true,
     "616263", 11},
    {"definite segments", Reader::kOctetString, "24 07 04 02 61 62 04 01 63", true, "616263", 9},
    {"nested segments", Reader::kOctetString, "24 80 24 80 04 01 61 00 00 04 01 62 00 00", true,
     "6162", 14},
    {"segment of another type", Reader::kOctetString, "24 80 02 01 01 00 00", false, "", 0},
    {"segments without end marker", Reader::kOctetString, "24 80 04 01 61", false, "", 0},
    {"segment overruns its string", Reader::kOctetString, "24 03 04 02 61 62", false, "", 0},
    {"context [1] primitive", Reader::kContext1, "81 02 AA BB", true, "AABB", 4},
    {"context [1] segmented", Reader::kContext1, "A1 80 04 01 AA 00 00", true, "AA", 7},
    {"context [2] is not [1]", Reader::kContext1, "82 01 AA", false, "", 0},
    // Malformed headers move the position to the end.
    {"no data", Reader::kOctetString, "", false, "", kEnd},
    {"input ends after the identifier", Reader::kOctetString, "04", false, "", kEnd},
    {"input ends inside the length", Reader::kOctetString, "04 82 01", false, "", kEnd},
    {"input ends inside a long tag", Reader::kOctetString, "1F 81", false, "", kEnd},
    {"length beyond INT32_MAX", Reader::kOctetString, "04 84 80 00 00 00 61", false, "", kEnd},
    {"five length octets", Reader::kOctetString, "04 85 00 00 00 00 01 61", false, "", kEnd},
    {"reserved length octet FF", Reader::kOctetString, "04 FF 61", false, "", kEnd},
    {"indefinite primitive", Reader::kOctetString, "04 80 61 00 00", false, "", kEnd},
    // BIT STRING.
    {"bit string", Reader::kBitString, "03 02 07 80", true, "7:80", 4},
    {"empty bit string", Reader::kBitString, "03 01 00", true, "0:", 3},
    {"empty bit string with unused bits", Reader::kBitString, "03 01 07", false, "", 0},
    {"more than 7 unused bits", Reader::kBitString, "03 02 08 80", false, "", 0},
    {"bit string without content", Reader::kBitString, "03 00", false, "", 0},
    // Character strings, raw bytes.
    {"printable string", Reader::kCharacterString, "13 02 41 42", true, "19:4142", 4},
    {"utf8 string raw", Reader::kCharacterString, "0C 02 C3 A9", true, "12:C3A9", 4},
    {"bmp string raw", Reader::kCharacterString, "1E 02 00 41", true, "30:0041", 4},
    {"segmented ia5 string", Reader::kCharacterString, "36 80 04 01 41 04 01 42 00 00", true,
     "22:4142", 10},
    {"octet string is no character string", Reader::kCharacterString, "04 01 41", false, "", 0},
    {"tag 29 is no character string", Reader::kCharacterString, "1D 01 41", false, "", 0},
    // OBJECT IDENTIFIER.
    {"oid signedData", Reader::kOid, "06 09 2A 86 48 86 F7 0D 01 07 02", true,
     "1.2.840.113549.1.7.2", 11},
    {"oid 2.40", Reader::kOid, "06 01 78", true, "2.40", 3},
    {"oid 2.999", Reader::kOid, "06 02 88 37", true, "2.999", 4},
    {"oid largest arc", Reader::kOid, "06 06 2A 8F FF FF FF 7F", true, "1.2.4294967295", 8},
    {"oid arc beyond 32 bits", Reader::kOid, "06 06 2A 90 80 80 80 00", false, "", 0},
    {"oid arc of six bytes", Reader::kOid, "06 07 2A 81 80 80 80 80 00", false, "", 0},
    {"oid without content", Reader::kOid, "06 00", false, "", 0},
    {"oid ends inside an arc", Reader::kOid, "06 02 2A 86", false, "", 0},
    {"oid non-minimal arc", Reader::kOid, "06 03 2A 80 01", false, "", 0},
    {"oid of 20 arcs", Reader::kOid,
     "06 13 2A 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01", true,
     "1.2.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1", 21},
    {"oid of 21 arcs", Reader::kOid,
     "06 14 2A 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01", false, "", 0},
    // Whole elements.
    {"skip nested indefinite", Reader::kSkip, "30 80 30 80 02 01 01 00 00 00 00 05 00", true,
     "skipped", 11},
    {"skip definite", Reader::kSkip, "30 03 02 01 01 05 00", true, "skipped", 5},
    {"skip without end marker", Reader::kSkip, "30 80 02 01 01", false, "", 0},
};

TEST(DerReader, AcceptsAndRefuses) {
  for (const auto& c : kReaderCases) {
    const ByteBuffer data = Hex(c.input);
    size_t pos = 0;
    std::string value;
    const bool ok = RunReader(c.reader, data, pos, value);
    EXPECT_EQ(ok, c.ok) << c.what;
    // The value is compared only when both sides expect success, so a wrong outcome is reported
    // once and not also as a wrong value.
    if (ok && c.ok) {
      EXPECT_EQ(value, c.value) << c.what;
    }
    // The position is checked for every row, refusals included, because the contract differs
    // between refused elements and malformed headers.
    const size_t expected_pos = c.pos_after == kEnd ? data.size() : size_t(c.pos_after);
    EXPECT_EQ(pos, expected_pos) << c.what;
  }
}

// Starts at offset 2, past a leading NULL, to show that readers honour the given position and keep
// their output untouched when they refuse.
TEST(DerReader, ReadsAtAnOffsetAndKeepsOutputOnRefusal) {
  const ByteBuffer data = Hex("05 00 04 02 61 62 02 01 05");
  size_t pos = 2;
  ByteBuffer octets = Hex("EE");
  int32_t number = 77;
  // The element at offset 2 has the OCTET STRING tag 04, so the INTEGER reader refuses it without
  // moving and number stays 77.
  EXPECT_FALSE(ReadInteger(data, pos, number));
  EXPECT_EQ(number, 77);
  ASSERT_TRUE(ReadOctetString(data, pos, octets));
  EXPECT_EQ(HexOf(octets), "6162");
  // The next element is an INTEGER, so this read is refused and octets keeps 6162 from the
  // previous read; it is not cleared.
  EXPECT_FALSE(ReadOctetString(data, pos, octets));
  EXPECT_EQ(HexOf(octets), "6162");
  ASSERT_TRUE(ReadInteger(data, pos, number));
  EXPECT_EQ(number, 5);
  EXPECT_EQ(pos, data.size());
  // A position beyond the data is a malformed header.
  pos = data.size() + 5;
  EXPECT_FALSE(ReadInteger(data, pos, number));
  EXPECT_EQ(pos, data.size());
}

// ReadHeader returns the header's size in bytes, or -1 when the header is malformed. Example: 5F
// 81 00 05 has the application class and the long tag form, 81 00 gives the tag 1*128+0 = 128, and
// 05 is the length, so the size is 4. In 1F 8F FF FF FF 7F, four bits from 8F and seven from each
// of the next four bytes give 32 one-bits, which is UINT32_MAX.
TEST(DerReader, ReadsHeaders) {
  struct {
    const char* input;
    int size;
    uint8_t cls;
    bool constructed;
    uint32_t tag;
    // -1 marks the indefinite form (30 80); the primitive 04 80 is refused instead.
    int32_t length;
  } const cases[] = {
      {"30 80", 2, kClassUniversal, true, 16, -1},
      {"02 81 80", 3, kClassUniversal, false, 2, 128},
      {"04 84 7F FF FF FF", 6, kClassUniversal, false, 4, INT32_MAX},
      {"A3 00", 2, kClassContext, true, 3, 0},
      {"5F 81 00 05", 4, kClassApplication, false, 128, 5},
      {"DF 28 01", 3, kClassPrivate, false, 40, 1},
      {"1F 8F FF FF FF 7F 00", 7, kClassUniversal, false, UINT32_MAX, 0},
      {"1F 90 80 80 80 00 00", -1, 0, false, 0, 0},  // tag beyond 32 bits
      {"", -1, 0, false, 0, 0},
      {"30", -1, 0, false, 0, 0},
      {"04 80", -1, 0, false, 0, 0},
      {"04 84 80 00 00 00", -1, 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    DerHeader h;
    const int size = ReadHeader(Hex(c.input), 0, h);
    EXPECT_EQ(size, c.size) << c.input;
    // When either side expects a failure only the size is compared, since the other fields mean
    // nothing then.
    if (size < 0 || c.size < 0) continue;
    EXPECT_EQ(h.cls, c.cls) << c.input;
    EXPECT_EQ(h.constructed, c.constructed) << c.input;
    EXPECT_EQ(h.tag, c.tag) << c.input;
    EXPECT_EQ(h.length, c.length) << c.input;
  }
}

// Reads SEQUENCE { INTEGER, BOOLEAN } and reports whether the frame closed cleanly.
bool ReadPair(DerData data, int32_t& number, bool& flag, size_t& pos) {
  // The frame records where the SEQUENCE content starts and how long it is, so MoreElements can
  // find the end either by the declared length or by the 00 00 marker of the indefinite form.
  ASN1Frame frame;
  pos = 0;
  if (!OpenSequence(data, pos, frame)) return false;
  if (!MoreElements(data, pos, frame) || !ReadInteger(data, pos, number)) return false;
  if (!MoreElements(data, pos, frame) || !ReadBoolean(data, pos, flag)) return false;
  // A third element makes the pair fail, which is how the "extra element" case is refused.
  if (MoreElements(data, pos, frame)) return false;
  // Closing checks that the frame ended cleanly; for the indefinite form this is where the end
  // marker has to be present.
  return CloseFrame(data, pos, frame);
}

// In the "overruns" row, 30 04 holds the INTEGER and only one byte of the BOOLEAN's header, so the
// BOOLEAN crosses the frame end. The "declared longer" row succeeds because the length 0x10 is
// clamped to the 6 bytes that are there.
TEST(DerFrame, IndefiniteSequenceReadsLikeDefinite) {
  const struct {
    const char* what;
    const char* input;
    bool ok;
  } cases[] = {
      {"definite", "30 06 02 01 05 01 01 FF", true},
      {"indefinite", "30 80 02 01 05 01 01 FF 00 00", true},
      {"indefinite without end marker", "30 80 02 01 05 01 01 FF", false},
      {"extra element", "30 08 02 01 05 01 01 FF 05 00", false},
      {"element overruns the frame", "30 04 02 01 05 01 01 FF", false},
      {"declared longer than the data", "30 10 02 01 05 01 01 FF", true},
  };
  for (const auto& c : cases) {
    const ByteBuffer data = Hex(c.input);
    int32_t number = 0;
    bool flag = false;
    size_t pos = 0;
    EXPECT_EQ(ReadPair(data, number, flag, pos), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(number, 5) << c.what;
      EXPECT_TRUE(flag) << c.what;
      // Even with the clamped length, the position ends exactly at the data's end.
      EXPECT_EQ(pos, data.size()) << c.what;
    }
  }
}

// A0 03 is a constructed context [0], so SEQUENCE, SET and context [1] are each refused with the
// position still at 0; [0] opens with the content starting after the two header bytes and a length
// of 3.
TEST(DerFrame, OpensOnlyTheExpectedKind) {
  const ByteBuffer data = Hex("A0 03 02 01 01");
  ASN1Frame frame;
  size_t pos = 0;
  EXPECT_FALSE(OpenSequence(data, pos, frame));
  EXPECT_FALSE(OpenSet(data, pos, frame));
  EXPECT_FALSE(OpenContextTag(data, pos, 1, frame));
  EXPECT_EQ(pos, 0u);
  ASSERT_TRUE(OpenContextTag(data, pos, 0, frame));
  EXPECT_EQ(frame.start, 2u);
  EXPECT_EQ(frame.length, 3);

  // An empty SET has no elements, and it still closes cleanly.
  const ByteBuffer empty = Hex("31 00");
  pos = 0;
  ASSERT_TRUE(OpenSet(empty, pos, frame));
  EXPECT_FALSE(MoreElements(empty, pos, frame));
  EXPECT_TRUE(CloseFrame(empty, pos, frame));
}

// After the INTEGER, the single byte 04 is a header that stops after its identifier, so
// SkipElement fails and moves the position to the end. The loop must break there rather than keep
// asking for elements, and with no end marker read the frame does not close.
TEST(DerFrame, MalformedHeaderInIndefiniteFrameStopsTheLoop) {
  const ByteBuffer data = Hex("30 80 02 01 05 04");
  ASN1Frame frame;
  size_t pos = 0;
  ASSERT_TRUE(OpenSequence(data, pos, frame));
  int elements = 0;
  while (MoreElements(data, pos, frame)) {
    if (!SkipElement(data, pos)) break;
    ++elements;
  }
  EXPECT_EQ(elements, 1);
  EXPECT_EQ(pos, data.size());
  EXPECT_FALSE(CloseFrame(data, pos, frame));
}

// Wraps one segment, 04 01 61, in depth levels of indefinite constructed OCTET STRING; for example
// depth 2 gives 24 80 24 80 04 01 61 00 00 00 00.
ByteBuffer NestedSegments(int depth) {
  ByteBuffer data;
  for (int i = 0; i < depth; ++i) data.Append(Hex("24 80"));
  data.Append(Hex("04 01 61"));
  for (int i = 0; i < depth; ++i) data.Append(Hex("00 00"));
  return data;
}

// Exactly kMaxNestingDepth levels are accepted and one more is refused, by both the string reader
// and SkipElement; 5000 checks that much deeper input is refused too.
TEST(DerReader, NestingIsBounded) {
  const struct {
    int depth;
    bool ok;
  } cases[] = {{kMaxNestingDepth, true}, {kMaxNestingDepth + 1, false}, {5000, false}};
  for (const auto& c : cases) {
    const ByteBuffer data = NestedSegments(c.depth);
    size_t pos = 0;
    ByteBuffer content;
    EXPECT_EQ(ReadOctetString(data, pos, content), c.ok) << c.depth;
    pos = 0;
    EXPECT_EQ(SkipElement(data, pos), c.ok) << c.depth;
  }
}

// For an indefinite element the copy includes the header, the content and the closing 00 00, not
// just the content.
TEST(DerReader, ReadElementCopiesTheWholeEncoding) {
  const ByteBuffer data = Hex("30 80 02 01 01 00 00 05 00");
  size_t pos = 0;
  ByteBuffer element;
  ASSERT_TRUE(ReadElement(data, pos, element));
  EXPECT_EQ(HexOf(element),
            "3080020101"
            "0000");
  ASSERT_TRUE(ReadElement(data, pos, element));
  EXPECT_EQ(HexOf(element), "0500");
  // With no data left the read is refused and element keeps the previous copy.
  EXPECT_FALSE(ReadElement(data, pos, element));
  EXPECT_EQ(HexOf(element), "0500");
}

TEST(DerReader, ReadsBackWhatTheWriterWrote) {
  // The values sit on both sides of each content-length step (127/128, -128/-129, 0x7FFF/0x8000,
  // the 32-bit limits) and at the 64-bit limits.
  for (int64_t v :
       std::initializer_list<int64_t>{0, 1, -1, 127, 128, -128, -129, 0x7FFF, 0x8000, 0x7FFFFFFF,
                                      -0x80000000LL, 0x80000000LL, INT64_MAX, INT64_MIN}) {
    const ByteBuffer enc = EncodeInteger64(v);
    size_t pos = 0;
    int64_t back = 0;
    ASSERT_TRUE(ReadInteger64(enc, pos, back)) << v;
    EXPECT_EQ(back, v);
    EXPECT_EQ(pos, enc.size());
  }
  // A 19-byte value with its top bit set, too wide for the 64-bit reader, so it checks that the
  // writer's leading 00 is removed again on reading.
  const BigInteger big = BigInteger::FromHex("80000000000000000000000000000000000001");
  const ByteBuffer enc = EncodeBigInteger(big);
  size_t pos = 0;
  BigInteger back;
  ASSERT_TRUE(ReadBigInteger(enc, pos, back));
  EXPECT_EQ(back, big);
}

}  // namespace
}  // namespace quillon::ackseal

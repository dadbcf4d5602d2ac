/*
 * Tests the DER writers against expected bytes: minimal two's-complement integers, booleans,
 * strings, OBJECT IDENTIFIER encoding, SEQUENCE and SET building, explicit and implicit context
 * tags, and minimal length octets. Separate tests check that arc lists with no valid encoding are
 * refused, and that implicit tagging throws unless it gets exactly one element.
 */
#include "ackseal/asn1/der_writer.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "foundation/error.h"
#include "testsupport/hex.h"

namespace quillon::ackseal {
namespace {

using testing::Hex;
using testing::HexOf;
using testing::Plain;

// The writer is kept as a callable, so each row's encoding is built inside the test loop and not
// while the table is initialised.
struct WriterCase {
  const char* what;
  std::function<ByteBuffer()> write;
  const char* expected;
};

// Takes dotted text in the tests, which are all well formed, so both optionals are unwrapped
// without checks.
ByteBuffer Oid(const char* dotted) {
  return EncodeOid(*ObjectIdentifier::FromString(dotted)).value();
}

// Worked rows: 128 alone as 80 would read back as -128, so a 00 sign byte leads it. -0x100 in
// two's complement is FF 00. Tag 31 does not fit the low five bits, so [31] takes BF and then 1F.
// Implicit tagging keeps the constructed bit (A0 for a SET, 80 for an OCTET STRING). An element
// that already carries a context tag is wrapped in a constructed [1] rather than retagged. Empty
// input gives 82 00.
const WriterCase kWriterCases[] = {
    {"integer 0", [] { return EncodeInteger(0); }, "02 01 00"},
    {"integer 127", [] { return EncodeInteger(127); }, "02 01 7F"},
    {"integer 128 needs a sign byte", [] { return EncodeInteger(128); }, "02 02 00 80"},
    {"integer -1", [] { return EncodeInteger(-1); }, "02 01 FF"},
    {"integer -128", [] { return EncodeInteger(-128); }, "02 01 80"},
    {"integer -129", [] { return EncodeInteger(-129); }, "02 02 FF 7F"},
    {"integer 0x7FFF", [] { return EncodeInteger(0x7FFF); }, "02 02 7F FF"},
    {"integer 0x8000", [] { return EncodeInteger(0x8000); }, "02 03 00 80 00"},
    {"integer -32768", [] { return EncodeInteger(-32768); }, "02 02 80 00"},
    {"integer -32769", [] { return EncodeInteger(-32769); }, "02 03 FF 7F FF"},
    {"integer 0x7FFFFF", [] { return EncodeInteger(0x7FFFFF); }, "02 03 7F FF FF"},
    {"integer 0x800000", [] { return EncodeInteger(0x800000); }, "02 04 00 80 00 00"},
    {"integer max", [] { return EncodeInteger(INT32_MAX); }, "02 04 7F FF FF FF"},
    {"integer min", [] { return EncodeInteger(INT32_MIN); }, "02 04 80 00 00 00"},
    {"integer64 2^31", [] { return EncodeInteger64(0x80000000LL); }, "02 05 00 80 00 00 00"},
    {"integer64 max", [] { return EncodeInteger64(INT64_MAX); }, "02 08 7F FF FF FF FF FF FF FF"},
    {"integer64 min", [] { return EncodeInteger64(INT64_MIN); }, "02 08 80 00 00 00 00 00 00 00"},
    {"integer64 small", [] { return EncodeInteger64(-2); }, "02 01 FE"},
    {"big zero", [] { return EncodeBigInteger(BigInteger()); }, "02 01 00"},
    {"big top bit set", [] { return EncodeBigInteger(BigInteger::FromHex("8001")); },
     "02 03 00 80 01"},
    {"big top bit clear", [] { return EncodeBigInteger(BigInteger::FromHex("7F01")); },
     "02 02 7F 01"},
    {"big serial of 20 bytes",
     [] { return EncodeBigInteger(BigInteger::FromHex("F1E2D3C4B5A6978877665544332211000AFFEE")); },
     "02 14 00 F1 E2 D3 C4 B5 A6 97 88 77 66 55 44 33 22 11 00 0A FF EE"},
    {"big -128", [] { return EncodeBigInteger(BigInteger::FromHex("-80")); }, "02 01 80"},
    {"big -129", [] { return EncodeBigInteger(BigInteger::FromHex("-81")); }, "02 02 FF 7F"},
    {"big -256", [] { return EncodeBigInteger(BigInteger::FromHex("-100")); }, "02 02 FF 00"},
    {"enumerated", [] { return EncodeEnumerated(200); }, "0A 02 00 C8"},
    {"boolean true", [] { return EncodeBoolean(true); }, "01 01 FF"},
    {"boolean false", [] { return EncodeBoolean(false); }, "01 01 00"},
    {"null", [] { return EncodeNull(); }, "05 00"},
    {"empty octet string", [] { return EncodeOctetString({}); }, "04 00"},
    {"octet string", [] { return EncodeOctetString(Hex("61 62 63")); }, "04 03 61 62 63"},
    {"bit string", [] { return EncodeBitString(Hex("80"), 7); }, "03 02 07 80"},
    {"empty bit string", [] { return EncodeBitString({}); }, "03 01 00"},
    {"tlv with text", [] { return WriteTLV(0x13, "AB"); }, "13 02 41 42"},
    {"oid signedData", [] { return Oid("1.2.840.113549.1.7.2"); },
     "06 09 2A 86 48 86 F7 0D 01 07 02"},
    {"oid commonName", [] { return Oid("2.5.4.3"); }, "06 03 55 04 03"},
    {"oid 0.0", [] { return Oid("0.0"); }, "06 01 00"},
    {"oid second arc 40 under 2", [] { return Oid("2.40"); }, "06 01 78"},
    {"oid big second arc", [] { return Oid("2.999.1"); }, "06 03 88 37 01"},
    {"oid 32-bit arc", [] { return Oid("1.2.4294967295"); }, "06 06 2A 8F FF FF FF 7F"},
    {"sequence keeps order, skips empty",
     [] {
       // The empty buffer in the middle is dropped, so the content is just 02 01 02 05 00, 5 bytes
       // long.
       return EncodeSequence({EncodeInteger(2), ByteBuffer(), EncodeNull()});
     },
     "30 05 02 01 02 05 00"},
    {"empty sequence", [] { return EncodeSequence(std::span<const ByteBuffer>()); }, "30 00"},
    {"set is not sorted",
     [] {
       // The elements are written in the order given, 2 before 1, with no sorting.
       return EncodeSet({EncodeInteger(2), EncodeInteger(1)});
     },
     "31 06 02 01 02 02 01 01"},
    {"explicit [0]", [] { return EncodeExplicit(0, EncodeInteger(1)); }, "A0 03 02 01 01"},
    {"explicit [3]", [] { return EncodeExplicit(3, EncodeNull()); }, "A3 02 05 00"},
    {"explicit [31] takes two identifier bytes", [] { return EncodeExplicit(31, EncodeNull()); },
     "BF 1F 02 05 00"},
    {"implicit [0] on a SET", [] { return EncodeImplicit(0, EncodeSet({EncodeInteger(1)})); },
     "A0 03 02 01 01"},
    {"implicit [0] on an OCTET STRING",
     [] { return EncodeImplicit(0, EncodeOctetString(Hex("61 62"))); }, "80 02 61 62"},
    {"implicit [1] on a context element wraps it",
     [] { return EncodeImplicit(1, EncodeImplicit(0, EncodeOctetString(Hex("78")))); },
     "A1 03 80 01 78"},
    {"implicit on nothing", [] { return EncodeImplicit(2, ByteBuffer()); }, "82 00"},
    {"implicit [40]", [] { return EncodeImplicit(40, EncodeOctetString(Hex("61"))); },
     "9F 28 01 61"},
};

TEST(DerWriter, WritesTheExpectedBytes) {
  for (const auto& c : kWriterCases) {
    EXPECT_EQ(HexOf(c.write()), Plain(c.expected)) << c.what;
  }
}

// Up to 127 the length fits in one byte; 128 needs 81 80, 256 needs two length bytes, and 16777216
// = 2^24 needs four.
TEST(DerWriter, LengthOctetsAreMinimal) {
  struct {
    size_t length;
    const char* header;
  } const cases[] = {
      {0, "04 00"},
      {127, "04 7F"},
      {128, "04 81 80"},
      {255, "04 81 FF"},
      {256, "04 82 01 00"},
      {65535, "04 82 FF FF"},
      {65536, "04 83 01 00 00"},
      {16777216, "04 84 01 00 00 00"},
  };
  for (const auto& c : cases) {
    const ByteBuffer out = EncodeOctetString(ByteBuffer(c.length));
    // The header's byte count is half its hex digits, for example "04 81 80" gives 3.
    const size_t header = Plain(c.header).size() / 2;
    ASSERT_EQ(out.size(), header + c.length) << c.length;
    EXPECT_EQ(HexOf(out.span().first(header)), Plain(c.header)) << c.length;
  }
}

TEST(DerWriter, RefusesIdentifiersWithoutEncoding) {
  // Each 0xFFFFFFFF arc takes five base-128 bytes, and 1.2 packs into one byte, so the content
  // reaches 86 bytes with only 19 arcs; this is refused on size, not on arc count.
  std::vector<uint32_t> too_long(19, 0xFFFFFFFF);  // 1 + 17 * 5 content bytes
  too_long[0] = 1;
  too_long[1] = 2;
  std::vector<uint32_t> too_many(21, 1);
  std::vector<uint32_t> twenty(20, 1);
  // Under a first arc of 0 or 1 the second arc must stay below 40. Under 2, 80 + 0xFFFFFFFF does
  // not fit the first subidentifier in 32 bits. Twenty small arcs encode but twenty-one do not.
  const struct {
    const char* what;
    std::vector<uint32_t> arcs;
    bool encodes;
  } cases[] = {
      {"no arcs", {}, false},
      {"one arc", {1}, false},
      {"first arc above 2", {3, 1}, false},
      {"second arc 40 under 1", {1, 40}, false},
      {"second arc 40 under 0", {0, 40}, false},
      {"first subidentifier beyond 32 bits", {2, 0xFFFFFFFF}, false},
      {"more than 81 content bytes", too_long, false},
      {"more than 20 arcs", too_many, false},
      {"20 arcs", twenty, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeOid(c.arcs).has_value(), c.encodes) << c.what;
  }
}

TEST(DerWriter, ImplicitTaggingNeedsOneElement) {
  // 04 05 61 declares 5 content bytes but holds only 1, and 04 01 61 62 has a byte left after the
  // element; both throw and are not tagged.
  EXPECT_THROW(EncodeImplicit(0, Hex("04 05 61")), Error);
  EXPECT_THROW(EncodeImplicit(0, Hex("04 01 61 62")), Error);
}

}  // namespace
}  // namespace quillon::ackseal

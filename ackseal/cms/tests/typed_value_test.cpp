// The reader shared by Attribute and ContentInfo: SEQUENCE { type, wrapper { one value } }.

#include <gtest/gtest.h>

#include <functional>

#include "ackseal/asn1/der_writer.h"
#include "ackseal/asn1/oid_registry.h"
#include "testsupport/hex.h"

#include "typed_value.h"

namespace quillon::ackseal {
namespace {

using testing::Hex;

// The identifier of id-data, the type every case asks for.
#define DATA_OID "06 09 2A 86 48 86 F7 0D 01 07 01 "

struct TypedValueCase {
  const char* name;
  ValueWrapper wrapper;
  const char* der;
  size_t end;  // where pos must stand after success; 0: the read must fail and leave pos at 0
};

// Each end is the header plus its declared length: in "in a SET", 30 10 declares 16 bytes (an
// 11-byte identifier and the 5-byte 31 03 02 01 05), so the end is 2 + 16 = 18. Each indefinite
// form adds a 00 00 end mark, giving 22. The trailing 05 00 in "what follows the SEQUENCE stays"
// lies past those 18 bytes and is left unread. With 30 12 the same 05 00 falls inside the SEQUENCE
// and is refused.
const TypedValueCase kTypedValueCases[] = {
    {"in a SET", kSetWrapper, "30 10 " DATA_OID "31 03 02 01 05", 18},
    {"in [0]", kExplicitZeroWrapper, "30 10 " DATA_OID "A0 03 02 01 05", 18},
    {"indefinite lengths", kSetWrapper, "30 80 " DATA_OID "31 80 02 01 05 00 00 00 00", 22},
    {"what follows the SEQUENCE stays", kSetWrapper, "30 10 " DATA_OID "31 03 02 01 05 05 00", 18},
    {"a SET where [0] is wanted", kExplicitZeroWrapper, "30 10 " DATA_OID "31 03 02 01 05", 0},
    {"[1] where [0] is wanted", kExplicitZeroWrapper, "30 10 " DATA_OID "A1 03 02 01 05", 0},
    {"another type", kSetWrapper, "30 10 06 09 2A 86 48 86 F7 0D 01 09 04 31 03 02 01 05", 0},
    {"two values", kSetWrapper, "30 13 " DATA_OID "31 06 02 01 05 02 01 06", 0},
    {"no value", kSetWrapper, "30 0D " DATA_OID "31 00", 0},
    {"an element after the wrapper", kSetWrapper, "30 12 " DATA_OID "31 03 02 01 05 05 00", 0},
    {"a value the reader refuses", kSetWrapper, "30 10 " DATA_OID "31 03 04 01 05", 0},
    {"cut short", kSetWrapper, "30 10 " DATA_OID "31 03 02 01", 0},
    {"no identifier", kSetWrapper, "30 05 31 03 02 01 05", 0},
    {"not a SEQUENCE", kSetWrapper, "31 10 " DATA_OID "31 03 02 01 05", 0},
};

TEST(TypedValue, ShapesReadAndRefused) {
  for (const TypedValueCase& c : kTypedValueCases) {
    SCOPED_TRACE(c.name);
    const ByteBuffer der = Hex(c.der);
    size_t pos = 0;
    int32_t value = 0;
    // The callback reads the one value inside the wrapper; a non-INTEGER such as 04 01 05 makes it
    // return false, and the whole read fails with it.
    const bool ok = DecodeTypedValue(der, pos, oid::kData, c.wrapper, [&](DerData d, size_t& p) {
      return ReadInteger(d, p, value);
    });
    EXPECT_EQ(ok, c.end != 0);
    // pos moves only on success, so every failing case expects it still at 0.
    EXPECT_EQ(pos, c.end);
    if (ok) {
      EXPECT_EQ(value, 5);
    }
  }
}

// Values that hold the same shape again nest only as deep as every recursive decoder may.
TEST(TypedValue, NestingIsBounded) {
  // Wraps INTEGER 5 in the given number of SEQUENCE { id-data, SET { ... } } layers; each layer
  // costs one more DecodeTypedValue call.
  auto nested = [](int levels) {
    ByteBuffer der = Hex("02 01 05");
    for (int i = 0; i < levels; ++i) {
      der = EncodeSequence({Hex(DATA_OID), WriteTLV(kSetByte, der)});
    }
    return der;
  };
  // A std::function so the lambda can call itself through read: it takes the INTEGER at the
  // innermost level and otherwise descends one more typed value.
  std::function<bool(DerData, size_t&)> read = [&](DerData d, size_t& p) {
    int32_t value = 0;
    return ReadInteger(d, p, value) || DecodeTypedValue(d, p, oid::kData, kSetWrapper, read);
  };
  // The deepest allowed nesting must still decode, and one level more must be refused.
  for (const int levels : {kMaxNestingDepth, kMaxNestingDepth + 1}) {
    SCOPED_TRACE(levels);
    const ByteBuffer der = nested(levels);
    size_t pos = 0;
    EXPECT_EQ(DecodeTypedValue(der, pos, oid::kData, kSetWrapper, read),
              levels <= kMaxNestingDepth);
  }
}

}  // namespace
}  // namespace quillon::ackseal

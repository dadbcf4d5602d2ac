/*
 * Checks the parameter encoding built on TltldStream. Each parameter is a four-byte little-endian
 * length followed by that many value bytes, and ffffffff marks nil. Writer cases compare the bytes
 * produced with hex strings. Reader cases load a hex payload, rewind, and run one reader against
 * an absolute end position (the limit), checking both the described result and where the stream
 * was left. Every refusal in the tables leaves the position at 0, and a written list must read
 * back in order and stop exactly at its limit.
 */
#include "foundation/tld_params.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "foundation/error.h"
#include "foundation/tests/tld_test_bytes.h"

namespace quillon {
namespace {

using test::Hex;
using test::ToHex;

// Hex of everything the stream holds, from its start to its size, whatever the current position.
std::string Written(const TltldStream& s) {
  return ToHex(s.Memory(), static_cast<size_t>(s.Size()));
}

// One writer case: a label for the failure trace, the writes to run on a fresh stream, and the hex
// the stream must then hold.
struct WriteCase {
  const char* name;
  std::function<void(TltldStream&)> write;
  const char* expected;
};

TEST(TltldParams, WritersProduceTheExactBytes) {
  // A counted buffer already carries its own four-byte length (here 2), so it is written
  // unchanged: the expected bytes are exactly its 4 + 2 bytes.
  static const uint8_t kCounted[] = {2, 0, 0, 0, 'a', 'b'};
  // A counted buffer whose length word is ffffffff is written as the nil marker alone, with
  // nothing after it.
  static const uint8_t kNothing[] = {0xFF, 0xFF, 0xFF, 0xFF};
  // An item laid out as tag word 5, length word 2 and "ab" is written whole behind a length of 10,
  // its tag and length fields included.
  static const uint8_t kItem[] = {5, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'};
  // Extended values take ten bytes, mantissa first. For example, -2.5 is -1.25 times 2^1, so the
  // exponent is 16383 + 1 = 0x4000, and with the sign bit it becomes 0xC000, stored as 00 c0; 1.25
  // with its explicit integer bit is the mantissa 0xA000000000000000. A uint8_t is widened to four
  // bytes, bool and char take one byte, and a null const char* writes an empty text rather than
  // nil.
  const WriteCase cases[] = {
      {"32-bit integer", [](TltldStream& s) { WriteParams(s, int32_t{7}); }, "04000000 07000000"},
      {"byte as integer", [](TltldStream& s) { WriteParams(s, uint8_t{200}); },
       "04000000 c8000000"},
      {"unsigned word", [](TltldStream& s) { WriteParams(s, 0xFFFFFFFEu); }, "04000000 feffffff"},
      {"boolean", [](TltldStream& s) { WriteParams(s, true, false); }, "01000000 01 01000000 00"},
      {"character", [](TltldStream& s) { WriteParams(s, 'A'); }, "01000000 41"},
      {"64-bit integer", [](TltldStream& s) { WriteParams(s, int64_t{-1}); },
       "08000000 ffffffffffffffff"},
      {"currency", [](TltldStream& s) { WriteParams(s, TCurrency{12345}); },
       "08000000 3930000000000000"},
      {"extended 1.0", [](TltldStream& s) { WriteParams(s, 1.0L); },
       "0a000000 0000000000000080 ff3f"},
      {"extended from double", [](TltldStream& s) { WriteParams(s, -2.5); },
       "0a000000 00000000000000a0 00c0"},
      {"texts",
       [](TltldStream& s) { WriteParams(s, std::string("hi"), "", std::string_view("x")); },
       "02000000 6869 00000000 01000000 78"},
      {"null text is empty",
       [](TltldStream& s) { WriteParams(s, static_cast<const char*>(nullptr)); }, "00000000"},
      {"logon request", [](TltldStream& s) { WriteParams(s, "MUTUAL-CRAM-MD5", "bob"); },
       "0f000000 4d555455414c2d4352414d2d4d4435 03000000 626f62"},
      {"int param", [](TltldStream& s) { WriteIntParam(s, -1); }, "04000000 ffffffff"},
      {"raw word between params",
       [](TltldStream& s) {
         WriteIntParam(s, 1);
         s.WriteInt32(uint32_t{9});
       },
       "04000000 01000000 09000000"},
      {"nil blob", [](TltldStream& s) { WriteBlobParam(s, nullptr, 5); }, "ffffffff"},
      {"empty blob", [](TltldStream& s) { WriteBlobParam(s, "", 0); }, "00000000"},
      {"blob", [](TltldStream& s) { WriteBlobParam(s, "abc", 3); }, "03000000 616263"},
      {"nil counted", [](TltldStream& s) { WriteCountedParam(s, nullptr); }, "ffffffff"},
      {"counted as it stands", [](TltldStream& s) { WriteCountedParam(s, kCounted); },
       "02000000 6162"},
      {"counted nothing", [](TltldStream& s) { WriteCountedParam(s, kNothing); }, "ffffffff"},
      {"nil item", [](TltldStream& s) { WriteItemParam(s, nullptr); }, "ffffffff"},
      {"item", [](TltldStream& s) { WriteItemParam(s, kItem); }, "0a000000 05000000 02000000 6162"},
  };
  // Each case gets its own stream, so no bytes from an earlier case reach the comparison. Both
  // sides pass through ToHex, so spacing in the expected text does not matter.
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TltldStream s;
    c.write(s);
    EXPECT_EQ(Written(s), ToHex(Hex(c.expected)));
  }
}

TEST(TltldParams, ExtendedMatchesTheNativeEightyBitFormat) {
  // The encoder is compared byte for byte with the machine's own long double. That is only
  // meaningful where the type is the 80-bit extended format with a 64-bit mantissa.
  if (LDBL_MANT_DIG != 64) GTEST_SKIP() << "long double is not the 80-bit format here";
  const long double values[] = {0.0L,
                                -0.0L,
                                1.0L,
                                -2.5L,
                                3.14159265358979323846L,
                                1e-300L,
                                1e300L,
                                LDBL_MAX,
                                LDBL_MIN,
                                std::numeric_limits<long double>::denorm_min(),
                                std::numeric_limits<long double>::infinity(),
                                -std::numeric_limits<long double>::infinity(),
                                std::numeric_limits<long double>::quiet_NaN()};
  for (long double v : values) {
    SCOPED_TRACE(static_cast<double>(v));
    // Zero-filled so that bytes past the ten meaningful ones are defined where long double is
    // wider; only the first 10 are compared.
    uint8_t native[sizeof(long double)] = {};
    std::memcpy(native, &v, sizeof v);
    uint8_t encoded[10];
    EncodeExtended(v, encoded);
    EXPECT_EQ(ToHex(encoded, 10), ToHex(native, 10));
  }
}

// Selects which reader RunReader calls, so one table can drive them all.
enum class Reader { Int, Int64, Str, Blob, Guid, Word };

// Runs one reader and describes its result: the value as text, "nil" for a nil blob, or
// "false" when the reader refused.
std::string RunReader(Reader reader, TltldStream& s, int64_t limit) {
  switch (reader) {
    case Reader::Int: {
      int32_t v = 0;
      return ReadIntParam(s, limit, v) ? std::to_string(v) : "false";
    }
    case Reader::Int64: {
      int64_t v = 0;
      return ReadInt64Param(s, limit, v) ? std::to_string(v) : "false";
    }
    case Reader::Str: {
      std::string v;
      return ReadStrParam(s, limit, v) ? "'" + v + "'" : "false";
    }
    case Reader::Blob: {
      const uint8_t* data = nullptr;
      uint32_t size = 0;
      if (!ReadBlobParam(s, limit, data, size)) return "false";
      return data ? "[" + ToHex(data, size) + "]" : "nil";
    }
    case Reader::Guid: {
      TGuid v;
      return ReadGuidParam(s, limit, v) ? ToHex(v.bytes.data(), v.bytes.size()) : "false";
    }
    case Reader::Word: {
      uint32_t v = 0;
      return ReadWordParam(s, limit, v) ? std::to_string(v) : "false";
    }
  }
  // Reached only for a value outside the enum, giving a result that no case expects.
  return "?";
}

// One reader case. The result uses RunReader's notation, and the position is where the stream must
// stand after the read.
struct ReadCase {
  const char* name;
  Reader reader;
  const char* payload;
  int64_t limit;  // -1: the payload's size
  const char* result;
  int64_t position;  // after the read
};

// An int must have length exactly 4 and a GUID exactly 16. An int64 accepts a shorter value,
// zero-extended, but still needs twelve bytes inside the limit. A string length of ffffffff gives
// an empty string and a blob's gives nil, while an empty blob gives a non-null empty result. A
// word of ffffffff reads as 0. A limit beyond the stream's end does not let a reader run past the
// data.
TEST(TltldParams, ReadersStayWithinTheLimit) {
  const ReadCase cases[] = {
      {"int", Reader::Int, "04000000 07000000", -1, "7", 8},
      {"int of another length", Reader::Int, "02000000 0700 0000", -1, "false", 0},
      {"int cut short", Reader::Int, "04000000 070000", -1, "false", 0},
      {"int cut by the limit", Reader::Int, "04000000 07000000", 7, "false", 0},
      {"int with a limit past the stream", Reader::Int, "04000000 070000", 100, "false", 0},
      {"int64", Reader::Int64, "08000000 0100000000000000", -1, "1", 12},
      {"int64 short value", Reader::Int64, "02000000 3412 000000000000", -1, "4660", 6},
      {"int64 needs twelve bytes", Reader::Int64, "02000000 3412 0000000000", -1, "false", 0},
      {"string", Reader::Str, "02000000 6869", -1, "'hi'", 6},
      {"string nothing", Reader::Str, "ffffffff", -1, "''", 4},
      {"string with 3 bytes left", Reader::Str, "020000", -1, "false", 0},
      {"string past the limit", Reader::Str, "05000000 6869", -1, "false", 0},
      {"string with a huge length", Reader::Str, "feffffff 00", -1, "false", 0},
      {"string cut by the limit", Reader::Str, "02000000 6869", 5, "false", 0},
      {"blob nil", Reader::Blob, "ffffffff", -1, "nil", 4},
      {"blob empty", Reader::Blob, "00000000", -1, "[]", 4},
      {"blob", Reader::Blob, "03000000 010203 ff", -1, "[01 02 03]", 7},
      {"guid", Reader::Guid, "10000000 00112233445566778899aabbccddeeff", -1,
       "00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff", 20},
      {"guid of 15 bytes", Reader::Guid, "0f000000 00112233445566778899aabbccddee", -1, "false", 0},
      {"guid nothing", Reader::Guid, "ffffffff", -1, "false", 0},
      {"word", Reader::Word, "05000000", -1, "5", 4},
      {"word -1 reads as 0", Reader::Word, "ffffffff", -1, "0", 4},
      {"word cut short", Reader::Word, "0500", -1, "false", 0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    TltldStream s;
    auto bytes = Hex(c.payload);
    s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    s.SetPosition(0);
    // A limit of -1 in the table stands for the whole payload; any other value is an absolute
    // position, which may fall before or after the data's end.
    int64_t limit = c.limit < 0 ? s.Size() : c.limit;
    EXPECT_EQ(RunReader(c.reader, s, limit), c.result);
    EXPECT_EQ(s.Position(), c.position);
  }
}

// Unlike the other refusals, an int64 length above 8 raises an Error instead of returning false,
// and the position is still back at 0.
TEST(TltldParams, Int64ParamRaisesForALengthAboveEight) {
  TltldStream s;
  auto bytes = Hex("09000000 000000000000000000");
  s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  s.SetPosition(0);
  int64_t v = 0;
  try {
    ReadInt64Param(s, s.Size(), v);
    // Reached only if the read returned normally.
    FAIL() << "no exception";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Invalid length value");
  }
  EXPECT_EQ(s.Position(), 0);
}

// Several parameters are written, their end is taken as the limit, and one more parameter is
// appended after it, so the readers must obey the limit and not the stream size.
TEST(TltldParams, AWrittenListReadsBackAndEndsAtTheLimit) {
  TltldStream s;
  WriteParams(s, int32_t{3}, "name", int64_t{1} << 40);
  WriteBlobParam(s, nullptr, 0);
  TGuid guid;
  // The distinct bytes 0, 7, 14, and so on ensure that a GUID read back in the wrong order would
  // not compare equal.
  for (size_t i = 0; i < guid.bytes.size(); ++i) guid.bytes[i] = static_cast<uint8_t>(i * 7);
  // Written as a plain 16-byte blob; ReadGuidParam accepts it because a GUID parameter is just a
  // length of 16 followed by its bytes.
  WriteBlobParam(s, guid.bytes.data(), 16);
  // A second packet's bytes lie beyond the payload and must not be read.
  int64_t limit = s.Position();
  WriteIntParam(s, 99);
  s.SetPosition(0);

  int32_t i = 0;
  std::string name;
  int64_t big = 0;
  // Set to a non-null pointer and a non-zero size beforehand, so the checks below prove that
  // ReadBlobParam sets both for a nil blob.
  const uint8_t* blob = reinterpret_cast<const uint8_t*>(1);
  uint32_t size = 1;
  TGuid read_guid;
  ASSERT_TRUE(ReadIntParam(s, limit, i));
  ASSERT_TRUE(ReadStrParam(s, limit, name));
  ASSERT_TRUE(ReadInt64Param(s, limit, big));
  ASSERT_TRUE(ReadBlobParam(s, limit, blob, size));
  ASSERT_TRUE(ReadGuidParam(s, limit, read_guid));
  EXPECT_EQ(i, 3);
  EXPECT_EQ(name, "name");
  EXPECT_EQ(big, int64_t{1} << 40);
  EXPECT_EQ(blob, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(read_guid, guid);
  EXPECT_EQ(s.Position(), limit);
  // The parameter written after the limit is still in the stream, yet reading it is refused.
  EXPECT_FALSE(ReadIntParam(s, limit, i));
}

}  // namespace
}  // namespace quillon

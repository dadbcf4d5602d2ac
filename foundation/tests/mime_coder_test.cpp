/*
 * Tests TMimeCoder, which turns each 3 bytes into a 4-character group and back under four
 * alphabets: base64, uuencode, xxencode and a folder-name variant of base64. Encode and Decode
 * work on whole buffers, and Decode answers text it refuses with nothing or false. EncodeStream
 * reads a source stream from its current position and writes CRLF-terminated lines of BytesPerLine
 * input bytes to a destination, returning false when a stream fails. Memory streams, a stream that
 * fails on demand and a raising stream drive the stream cases.
 */
#include "foundation/mime_coder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/error.h"
#include "foundation/stream.h"
#include "testsupport/raising_stream.h"

namespace quillon {
namespace {

// Raw bytes of a string, for comparing with decoder output.
std::vector<uint8_t> Bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

// RFC 4648, section 10.
TEST(MimeCoder, Base64TestVectorsBothWays) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(Base64Coder().Encode(plain), encoded);
    EXPECT_EQ(Base64Coder().Decode(encoded), Bytes(plain)) << encoded;
  }
}

TEST(MimeCoder, EachKindUsesItsAlphabetAndPadding) {
  struct Case {
    MimeKind kind;
    std::vector<uint8_t> bytes;
    std::string_view text;
  };
  // In the shown pair FolderName writes ',' where Base64 writes '/'. Uuencode writes zero bits as
  // '`' rather than as a blank.
  const Case cases[] = {
      {MimeKind::Uuencode, Bytes("Cat"), "0V%T"},
      {MimeKind::Uuencode, {0, 0, 0, 0x41}, "````00``"},
      {MimeKind::Xxencode, Bytes("Cat"), "Eq3o"},
      {MimeKind::Xxencode, {0xFC, 0xFF, 0xFF, 0xFF, 0xC4, 0xC5, 0xC6}, "zDzzzwH3lU++"},
      {MimeKind::Base64, {0xFB, 0xFF}, "+/8="},
      {MimeKind::FolderName, {0xFB, 0xFF}, "+,8="},
      {MimeKind::FolderName, {0xD8, 0x3D, 0xDE, 0x00}, "2D3eAA=="},
  };
  for (const Case& c : cases) {
    TMimeCoder coder(c.kind);
    EXPECT_EQ(coder.Encode(c.bytes), c.text);
  }
}

struct DecodeCase {
  const char* what;
  MimeKind kind;
  std::string_view text;
  std::optional<std::string_view> bytes;  // nothing: the text is refused
};

// Decode reads only complete groups of four. A trailing partial group is dropped, '=' trims the
// bytes of the last group, and '=' before the end reads as zero bits. Any character outside the
// kind's alphabet refuses the whole text, even inside a group that would be ignored.
const DecodeCase kDecodeCases[] = {
    {"one trailing = leaves two bytes", MimeKind::Base64, "QUI=", "AB"},
    {"two trailing = leave one byte", MimeKind::Base64, "QQ==", "A"},
    {"an unpadded partial group gives nothing", MimeKind::Base64, "QQ", ""},
    {"a partial group after whole ones is ignored", MimeKind::Base64, "QUJDQQ", "ABC"},
    {"padding beyond the last whole group is ignored", MimeKind::Base64, "QUJD=", "ABC"},
    {"three = in the last group leave nothing of it", MimeKind::Base64, "QUJDQ===", "ABC"},
    {"a group of padding gives nothing", MimeKind::Base64, "====", ""},
    {"padding inside the text is zero bits", MimeKind::Base64, "QQ==QUJD",
     std::string_view("A\0\0ABC", 6)},
    {"line break", MimeKind::Base64, "QUJD\r\nQUJD", std::nullopt},
    {"blank", MimeKind::Base64, "QU JD", std::nullopt},
    {"bad character in an ignored partial group", MimeKind::Base64, "QUJDQ*", std::nullopt},
    {"byte above 127", MimeKind::Base64, "QUJ\xC4", std::nullopt},
    {"folder-name kind refuses the base64 slash", MimeKind::FolderName, "+/8=", std::nullopt},
    {"folder-name kind", MimeKind::FolderName, "+,8=", "\xFB\xFF"},
    {"uuencode reads a blank as zero", MimeKind::Uuencode, "    ", std::string_view("\0\0\0", 3)},
    {"uuencode refuses lower case", MimeKind::Uuencode, "abcd", std::nullopt},
    {"xxencode keeps whole groups", MimeKind::Xxencode, "Eq3o", "Cat"},
    {"xxencode refuses =", MimeKind::Xxencode, "Eq3=", std::nullopt},
};

TEST(MimeCoder, DecodeCountsOnlyWholeGroupsAndRefusesForeignCharacters) {
  for (const DecodeCase& c : kDecodeCases) {
    // The one-argument Decode returns the bytes or nothing, so a refusal can be told apart from an
    // empty result such as the one for "QQ".
    std::optional<std::vector<uint8_t>> got = TMimeCoder(c.kind).Decode(c.text);
    if (!c.bytes) {
      EXPECT_FALSE(got) << c.what;
    } else {
      ASSERT_TRUE(got) << c.what;
      EXPECT_EQ(*got, Bytes(*c.bytes)) << c.what;
    }
  }
}

TEST(MimeCoder, FailedDecodeLeavesTheOutputAlone) {
  // The two-argument Decode reports refusal as false and leaves out as it was. On success it
  // replaces the content of out rather than appending to it.
  std::vector<uint8_t> out = {1, 2, 3};
  EXPECT_FALSE(Base64Coder().Decode("QU*D", out));
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(Base64Coder().Decode("QUJD", out));
  EXPECT_EQ(out, Bytes("ABC"));
}

// uuencode and xxencode have no "=" padding, so a partial last group decodes to whole groups of
// bytes: the input followed by up to two zero bytes.
TEST(MimeCoder, EncodeThenDecodeGivesTheBytesBack) {
  std::vector<uint8_t> data;
  for (int i = 0; i < 70; ++i) data.push_back(static_cast<uint8_t>(i * 37 + 250));
  for (MimeKind kind :
       {MimeKind::Base64, MimeKind::Uuencode, MimeKind::Xxencode, MimeKind::FolderName}) {
    TMimeCoder coder(kind);
    for (size_t n = 0; n <= data.size(); ++n) {
      std::vector<uint8_t> in(data.begin(), data.begin() + n);
      std::string text = coder.Encode(in);
      // Every kind writes 4 characters per started group of 3 bytes; for n = 4 that is 8
      // characters.
      ASSERT_EQ(text.size(), 4 * ((n + 2) / 3));
      std::optional<std::vector<uint8_t>> out = coder.Decode(text);
      ASSERT_TRUE(out);
      // Padding gives the kind's pad character. Kinds without '=' decode to a multiple of 3 bytes,
      // so n = 4 comes back as 6 bytes with the last two zero.
      if (coder.Padding() == '=') {
        ASSERT_EQ(*out, in) << static_cast<int>(kind) << " " << n;
      } else {
        ASSERT_EQ(out->size(), 3 * ((n + 2) / 3));
        ASSERT_TRUE(std::equal(in.begin(), in.end(), out->begin()));
        ASSERT_TRUE(std::all_of(out->begin() + n, out->end(), [](uint8_t b) { return b == 0; }));
      }
    }
  }
}

TEST(MimeCoder, UnknownKindIsRefused) {
  // Kind values 4 and -1 make the constructor throw Error instead of producing a coder.
  EXPECT_THROW(TMimeCoder(static_cast<MimeKind>(4)), Error);
  EXPECT_THROW(TMimeCoder(static_cast<MimeKind>(-1)), Error);
}

// Reads the stream's whole memory, whatever its position.
std::string Text(TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// Rewinds after filling, because EncodeStream starts at the source's current position.
TMemoryStream SourceOf(const std::vector<uint8_t>& bytes) {
  TMemoryStream s;
  s.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  s.SetPosition(0);
  return s;
}

TEST(MimeCoderStream, UuencodeLinesCarryTheirByteCount) {
  std::vector<uint8_t> data;
  // 46 bytes make a full uuencode line of 45 bytes and a second line of 1. Each line starts with
  // the character 32 + n, so 45 gives M and 1 gives !.
  for (int i = 0; i < 46; ++i) data.push_back(static_cast<uint8_t>(i));
  TMemoryStream source = SourceOf(data), dest;
  ASSERT_TRUE(UuCoder().EncodeStream(source, dest));
  EXPECT_EQ(Text(dest), R"x(M``$"`P0%!@<("0H+#`T.#Q`1$A,4%187&!D:&QP='A\@(2(C)"4F)R@I*BLL)x"
                        "\r\n!+0``\r\n");
}

TEST(MimeCoderStream, Base64LinesOf76Characters) {
  std::vector<uint8_t> data;
  // 115 bytes make two lines of 57 bytes, each 76 characters long, then one byte padded to cg==.
  for (int i = 0; i < 115; ++i) data.push_back(static_cast<uint8_t>(i));
  TMemoryStream source = SourceOf(data), dest;
  ASSERT_TRUE(Base64Coder().EncodeStream(source, dest));
  EXPECT_EQ(Text(dest),
            "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4\r\n"
            "OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3Bx\r\n"
            "cg==\r\n");
}

// More than one 512-line piece and many output flushes; starts from the source's position.
TEST(MimeCoderStream, LongSourceFromItsCurrentPosition) {
  std::vector<uint8_t> data(100003);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
  const size_t start = 10;
  for (MimeKind kind : {MimeKind::Base64, MimeKind::Uuencode, MimeKind::FolderName}) {
    TMimeCoder coder(kind);
    std::string expected;
    const size_t per_line = static_cast<size_t>(coder.BytesPerLine());
    // Builds the expected text line by line from data[start]: up to BytesPerLine bytes per line,
    // uuencode lines prefixed with 32 + n, and each line ended with CRLF. The 100003 − 10
    // remaining bytes leave a short last line.
    for (size_t pos = start; pos < data.size(); pos += per_line) {
      size_t n = std::min(per_line, data.size() - pos);
      if (kind == MimeKind::Uuencode) expected += static_cast<char>(32 + n);
      expected += coder.Encode(std::span(data).subspan(pos, n)) + "\r\n";
    }
    TMemoryStream source = SourceOf(data), dest;
    // Position 10 is set after SourceOf has rewound, so the first ten bytes are never encoded.
    source.SetPosition(start);
    ASSERT_TRUE(coder.EncodeStream(source, dest));
    EXPECT_EQ(Text(dest), expected) << static_cast<int>(kind);
  }
}

TEST(MimeCoderStream, EmptySourceWritesNothing) {
  TMemoryStream source, dest;
  // An empty source counts as success and produces no lines, not even an empty one.
  EXPECT_TRUE(UuCoder().EncodeStream(source, dest));
  EXPECT_EQ(dest.Size(), 0);
}

// A memory stream whose reads stop after read_limit bytes and whose writes fail after
// write_limit bytes.
class FaultyStream : public TMemoryStream {
 public:
  int64_t read_limit = INT64_MAX;
  int64_t write_limit = INT64_MAX;
  bool throw_on_read = false;

  // Caps the total number of bytes this stream hands out at read_limit by shortening each request;
  // once the cap is reached, reads ask for 0 bytes.
  int64_t Read(void* buffer, int64_t count) override {
    if (throw_on_read) throw Error("device gone");
    count = std::min(count, read_limit - read_);
    int64_t n = TMemoryStream::Read(buffer, count);
    read_ += n;
    return n;
  }
  // Refuses a whole write if it would take the running total past write_limit, returning 0 and
  // storing nothing. The Write calls made during setup count toward that total too.
  int64_t Write(const void* buffer, int64_t count) override {
    if (written_ + count > write_limit) return 0;
    written_ += count;
    return TMemoryStream::Write(buffer, count);
  }

 private:
  int64_t read_ = 0;
  int64_t written_ = 0;
};

TEST(MimeCoderStream, FailuresGiveFalse) {
  std::vector<uint8_t> data(20000, 0x5A);

  // The reader stops at 5000 of its 20000 bytes, and EncodeStream is expected to treat that early
  // end as a failure.
  FaultyStream short_read;
  short_read.Write(data.data(), static_cast<int64_t>(data.size()));
  short_read.SetPosition(0);
  short_read.read_limit = 5000;
  TMemoryStream dest;
  EXPECT_FALSE(Base64Coder().EncodeStream(short_read, dest));

  TMemoryStream source = SourceOf(data);
  // The destination fails once 9000 bytes are written, well before the encoded output of 20000
  // input bytes is complete.
  FaultyStream full_disk;
  full_disk.write_limit = 9000;
  EXPECT_FALSE(Base64Coder().EncodeStream(source, full_disk));

  // A read that throws Error must come back as false rather than escape.
  FaultyStream throwing;
  throwing.Write(data.data(), 10);
  throwing.SetPosition(0);
  throwing.throw_on_read = true;
  EXPECT_FALSE(Base64Coder().EncodeStream(throwing, dest));
}

TEST(MimeCoderStream, OnlyAStreamsFailureGivesFalse) {
  // RaisedFailures lists failures with a handled flag. Handled ones must come back as false, and
  // all others must propagate out of EncodeStream.
  for (const testing::RaisedFailure& raised : testing::RaisedFailures()) {
    testing::RaisingStream source("bytes", raised.failure, testing::RaiseOn::kEveryRead);
    TMemoryStream dest;
    if (raised.handled) {
      EXPECT_FALSE(Base64Coder().EncodeStream(source, dest)) << raised.name;
    } else {
      EXPECT_ANY_THROW(Base64Coder().EncodeStream(source, dest)) << raised.name;
    }
  }
}

}  // namespace
}  // namespace quillon

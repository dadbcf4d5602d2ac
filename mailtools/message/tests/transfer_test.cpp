// Decoding and encoding of quoted-printable, base64 and uuencoded content.
#include <gtest/gtest.h>

#include <string>

#include "foundation/stream.h"
#include "mailtools/message/rfc_key.h"
#include "mailtools/message/rfc_transfer.h"
#include "testsupport/raising_stream.h"

namespace quillon {
namespace {

std::string Text(TMemoryStream& stream) {
  return std::string(reinterpret_cast<const char*>(stream.Memory()),
                     static_cast<size_t>(stream.Size()));
}

TMemoryStream StreamOf(std::string_view bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  return stream;
}

std::string Decode(uint32_t encoding, std::string_view content) {
  TMemoryStream in = StreamOf(content);
  TMemoryStream out;
  RfcDecodeContent(encoding, in, out);
  return Text(out);
}

std::string Encode(uint32_t encoding, std::string_view bytes, std::string_view name = {}) {
  TMemoryStream in = StreamOf(bytes);
  TMemoryStream out;
  RfcEncodeContent(encoding, in, out, name);
  return Text(out);
}

TEST(RfcTransfer, QuotedPrintableDecoding) {
  struct Case {
    const char* content;
    const char* bytes;
  };
  const Case cases[] = {
      {"a=3Db=", "a=b"},
      {"a=3db\r\n", "a=b\r\n"},
      {"soft=\r\nbreak  \t\r\nnext", "softbreak\r\nnext\r\n"},
      {"=Ax =x =", "x x "},
      {"Caf=E9\r\n\r\n", "Caf\xE9\r\n\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Decode(rfc_keys::kQuotedPrintable, c.content), c.bytes) << c.content;
}

TEST(RfcTransfer, QuotedPrintableEncoding) {
  EXPECT_EQ(Encode(rfc_keys::kQuotedPrintable, "a=b"), "a=3Db\r\n");
  EXPECT_EQ(Encode(rfc_keys::kQuotedPrintable, "tail \r\nx\ry\n\x7F\xFF"),
            "tail=20\r\nx=0Dy=0A=7F=FF\r\n");
  // A blank at the end of the text would be lost as trailing white space.
  EXPECT_EQ(Encode(rfc_keys::kQuotedPrintable, "end "), "end=20\r\n");
  EXPECT_EQ(Decode(rfc_keys::kQuotedPrintable, Encode(rfc_keys::kQuotedPrintable, "end ")),
            "end \r\n");
  const std::string long_line(100, 'x');
  EXPECT_EQ(Encode(rfc_keys::kQuotedPrintable, long_line),
            std::string(68, 'x') + "=\r\n" + std::string(32, 'x') + "\r\n");
}

TEST(RfcTransfer, RoundTrips) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += static_cast<char>((i * 37 + i / 7) & 0xFF);
  bytes += "\r\nend of text\r\n";
  for (uint32_t encoding : {rfc_keys::kQuotedPrintable, rfc_keys::kBase64, rfc_keys::kUuencode}) {
    const std::string encoded = Encode(encoding, bytes, "data.bin");
    std::string decoded = Decode(encoding, encoded);
    // Quoted-printable text ends with a line break of its own.
    if (encoding == rfc_keys::kQuotedPrintable) decoded.resize(decoded.size() - 2);
    EXPECT_EQ(decoded, bytes) << encoding;
  }
}

TEST(RfcTransfer, Base64AcrossLines) {
  EXPECT_EQ(Decode(rfc_keys::kBase64, "SGVs\r\nbG8s  \r\nIHdv\r\ncmxk\r\nIQ"), "Hello, world!");
  EXPECT_EQ(Decode(rfc_keys::kBase64, "SGVsbG8\r\nsIHdvcmxkIQ=="), "Hello, world!");
}

TEST(RfcTransfer, Uuencode) {
  TMemoryStream in =
      StreamOf("preamble\r\nbegin 644 \"dir/my \\\"file\\\".txt\"\r\n&:&5L;&\\*\r\n`\r\nend\r\n");
  TMemoryStream out;
  std::string name;
  EXPECT_TRUE(RfcDecodeUuencode(in, out, &name));
  EXPECT_EQ(Text(out), "hello\n");
  EXPECT_EQ(name, "my \"file\".txt");

  // A data line without a begin line starts decoding; a short line breaks it off.
  TMemoryStream bare = StreamOf("&:&5L;&\\*\r\n&:&5\r\n");
  TMemoryStream part;
  EXPECT_FALSE(RfcDecodeUuencode(bare, part, &name));
  EXPECT_EQ(Text(part), "hello\n");
  EXPECT_EQ(name, "");

  // A refused name leaves the begin line unused.
  TMemoryStream refused = StreamOf("begin 644 a|b\r\n&:&5L;&\\*\r\n`\r\nstop\r\n");
  TMemoryStream data;
  EXPECT_FALSE(RfcDecodeUuencode(refused, data, &name));
  EXPECT_EQ(Text(data), "hello\n");
  EXPECT_EQ(name, "");

  EXPECT_EQ(Encode(rfc_keys::kXUuencode, "hello\n", "hello.txt"),
            "begin 644 hello.txt\r\n&:&5L;&\\*\r\n`\r\nend\r\n");
}

TEST(RfcTransfer, OtherEncodingsCopy) {
  EXPECT_EQ(Decode(rfc_keys::k7Bit, "as\r\nis"), "as\r\nis");
  EXPECT_EQ(Encode(RfcKeyOf("8BIT"), "x"), "x\r\n");
}

// A source that fails ends the encoding with what was written; running out of memory or a
// programming error is no failure of the source and passes on.
TEST(RfcTransfer, EncodingHandlesOnlyTheSourcesFailure) {
  for (const uint32_t encoding : {rfc_keys::kQuotedPrintable, rfc_keys::kBase64, rfc_keys::k7Bit}) {
    for (const testing::RaisedFailure& raised : testing::RaisedFailures()) {
      testing::RaisingStream source("content", raised.failure, testing::RaiseOn::kEveryRead);
      TMemoryStream out;
      if (raised.handled) {
        EXPECT_NO_THROW(RfcEncodeContent(encoding, source, out, {})) << encoding << raised.name;
      } else {
        EXPECT_ANY_THROW(RfcEncodeContent(encoding, source, out, {})) << encoding << raised.name;
      }
    }
  }
}

}  // namespace
}  // namespace quillon

/*
 * Checks TTextReader, which reads lines from a region of a stream starting at its current position
 * through a buffer of kBufferSize bytes, and TPartStream, a window onto another stream. The line
 * table places CR and LF pairs across the buffer boundary, since a line end split between two
 * buffer fills must still be paired. Other tests cover the region's length limit, when Eof becomes
 * true, a stream whose first read delivers nothing, and a reader that owns the stream it reads.
 */
#include "foundation/text_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/part_stream.h"

namespace quillon {
namespace {

using Lines = std::vector<std::string>;

// Rewinds after writing, since the reader starts at the stream's current position.
TMemoryStream MemoryOf(const std::string& text) {
  TMemoryStream m;
  m.Write(text.data(), static_cast<int64_t>(text.size()));
  m.SetPosition(0);
  return m;
}

// A length of -1 reads to the end of the stream. A null reader is reported as a failure and gives
// no lines.
Lines ReadAllOf(TStream& stream, int64_t length = -1) {
  Lines lines;
  auto reader = TTextReader::Create(stream, length);
  EXPECT_NE(reader, nullptr);
  if (reader) reader->ReadAll(lines);
  return lines;
}

struct LineCase {
  const char* what;
  std::string text;
  Lines lines;
};

// With kBufferSize - 1 bytes in front, the byte after kFill is the last byte of the first buffer,
// so the second byte of a CR LF pair arrives only with the next fill.
const std::string kFill(TTextReader::kBufferSize - 1, 'x');  // puts the next byte last in buffer
const std::string kLong(TTextReader::kBufferSize + 100, 'y');

// A CR and an LF in either order make one line end, while two of the same character are two line
// ends with an empty line between them.
const LineCase kLineCases[] = {
    {"CR LF is one line end", "a\r\nb", {"a", "b"}},
    {"LF CR is one line end", "a\n\rb", {"a", "b"}},
    {"LF LF starts an empty line", "a\n\nb", {"a", "", "b"}},
    {"CR CR starts an empty line", "a\r\rb", {"a", "", "b"}},
    {"CR LF CR LF", "a\r\n\r\nb", {"a", "", "b"}},
    {"line end at region end adds no empty line", "a\r\n", {"a"}},
    {"empty line before the end is kept", "a\r\n\r\n", {"a", ""}},
    {"last line without line end", "a\r\nlast", {"a", "last"}},
    {"only a line end", "\n", {""}},
    {"empty region", "", {}},
    {"CR LF split by the buffer", kFill + "\r\nb", {kFill, "b"}},
    {"LF CR split by the buffer", kFill + "\n\rb", {kFill, "b"}},
    {"CR CR split by the buffer", kFill + "\r\rb", {kFill, "", "b"}},
    {"CR at the end of a full buffer and region", kFill + "\r", {kFill}},
    {"line end first in the second buffer", kFill + "z\r\nb", {kFill + "z", "b"}},
    {"line across buffers", kLong + "\nz", {kLong, "z"}},
};

TEST(TextReaderTest, LinePairingRules) {
  for (const LineCase& c : kLineCases) {
    SCOPED_TRACE(c.what);
    TMemoryStream m = MemoryOf(c.text);
    EXPECT_EQ(ReadAllOf(m), c.lines);
  }
}

TEST(TextReaderTest, RegionStartsAtPositionAndStopsAtLength) {
  TMemoryStream m = MemoryOf("skip\r\none\r\ntwo\r\nrest");
  m.SetPosition(6);
  // Position 6 skips "skip" and its CR LF, and 10 bytes cover exactly "one" and "two" with their
  // line ends, so "rest" is never read.
  EXPECT_EQ(ReadAllOf(m, 10), (Lines{"one", "two"}));

  m.SetPosition(6);
  auto reader = TTextReader::Create(m, 5);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->ReadLine(), "one");
  EXPECT_FALSE(reader->Eof()) << "the end is found by the next read";
  // The first line took all 5 region bytes, "one" plus its CR LF.
  EXPECT_EQ(reader->Consumed(), 5);
  // Reading past the end gives an empty string, and only then does Eof become true.
  EXPECT_EQ(reader->ReadLine(), "");
  EXPECT_TRUE(reader->Eof());
}

TEST(TextReaderTest, EmptyRegionIsAtItsEnd) {
  TMemoryStream m = MemoryOf("abc");
  auto reader = TTextReader::Create(m, 0);
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(reader->Eof());
  Lines lines;
  reader->ReadAll(lines);
  EXPECT_TRUE(lines.empty());

  // Create without a length reads from the current position to the end, which here is nothing.
  m.SetPosition(3);  // the rest of the stream is empty too
  reader = TTextReader::Create(m);
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(reader->Eof());
}

// Claims a size it cannot deliver.
class SilentStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, SeekOrigin) override { return offset; }
  int64_t GetSize() override { return 100; }
  bool SetSize(int64_t) override { return false; }
};

// SilentStream reports a size of 100, but every read returns 0, so the reader's first fill gets
// nothing and Create gives null.
TEST(TextReaderTest, FailedFirstReadGivesNoReader) {
  SilentStream s;
  EXPECT_EQ(TTextReader::Create(s), nullptr);
}

TEST(TextReaderTest, OwnedStreamOverAPartStream) {
  // memory is declared first so it is destroyed after the reader, which owns the part stream that
  // reads from it. The 3-byte window at offset 5 holds "a", LF, "b".
  auto memory = std::make_unique<TMemoryStream>(MemoryOf("head|a\nb|tail"));
  auto part = std::make_unique<TPartStream>(*memory, 5, 3);
  auto reader = TTextReader::Create(std::move(part));
  ASSERT_NE(reader, nullptr);
  Lines lines;
  reader->ReadAll(lines);
  EXPECT_EQ(lines, (Lines{"a", "b"}));
}

TEST(PartStreamTest, WindowClipsReadsWritesAndSeeks) {
  TMemoryStream m = MemoryOf("0123456789");
  // The window covers bytes 2 to 6 of the memory stream, and reads stop at its end.
  TPartStream part(m, 2, 5);
  EXPECT_EQ(part.GetSize(), 5);
  char buf[16] = {};
  EXPECT_EQ(part.Read(buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "23456");
  EXPECT_EQ(part.Read(buf, 1), 0);

  EXPECT_EQ(part.Seek(-2, SeekOrigin::End), 3);
  // At window position 3 only two bytes remain, so only "AB" is written, landing at offsets 5 and
  // 6 of the memory stream.
  EXPECT_EQ(part.Write("ABCD", 4), 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Memory()), 10), "01234AB789");

  // Seeks from any origin are clamped to the window, 0 to 5, even at INT64_MAX without overflow;
  // resizing the window is refused.
  EXPECT_EQ(part.Seek(100, SeekOrigin::Begin), 5);
  EXPECT_EQ(part.Seek(-100, SeekOrigin::Current), 0);
  EXPECT_EQ(part.Seek(INT64_MAX, SeekOrigin::End), 5);
  EXPECT_FALSE(part.SetSize(1));
}

}  // namespace
}  // namespace quillon

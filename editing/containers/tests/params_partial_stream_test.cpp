/*
 * Tests TParams, an ordered list of name and value pairs that allows repeated names, and
 * TPartialStream, a window onto a range of another stream. The window reads and writes only inside
 * its range and reports positions from its own start. It clamps every seek into the range, even
 * after the base stream was moved outside it.
 */
#include <gtest/gtest.h>

#include <string>

#include "editing/containers/params.h"
#include "foundation/stream.h"
#include "partial_stream.h"

namespace quillon {
namespace {

TEST(Params, KeepsPairsInOrderAndAnswersEmptyOutOfRange) {
  TParams p;
  p.Add("charset", "utf-8");
  p.Add("name", "a.txt");
  p.Add("name", "b.txt");
  EXPECT_EQ(p.Count(), 3);
  EXPECT_EQ(p.Name(2), "name");
  EXPECT_EQ(p.Value(2), "b.txt");
  // Indexes outside 0..Count-1 give empty text rather than failing.
  EXPECT_EQ(p.Name(3), "");
  EXPECT_EQ(p.Value(-1), "");
  TParams q;
  q.Assign(p);
  EXPECT_EQ(q, p);
  p.Clear();
  EXPECT_EQ(p.Count(), 0);
  EXPECT_EQ(q.Count(), 3);
}

class PartialStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string text = "0123456789";
    base.WriteBuffer(text.data(), 10);
  }
  TMemoryStream base;
};

TEST_F(PartialStreamTest, ReadsAndWritesStopAtTheWindow) {
  // Offset 3 and length 4 in the base stream.
  TPartialStream w(base, 3, 4);  // "3456"
  EXPECT_EQ(w.GetSize(), 4);
  EXPECT_EQ(w.Position(), 0);
  char buf[8] = {};
  EXPECT_EQ(w.Read(buf, 8), 4);
  EXPECT_EQ(std::string(buf, 4), "3456");
  EXPECT_EQ(w.Read(buf, 1), 0);
  w.SetPosition(2);
  // Only 2 of the 6 bytes fit between position 2 and the window's end.
  EXPECT_EQ(w.Write("abcdef", 6), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(base.Memory()), 10), "01234ab789");
  // The window's size is fixed, so resizing fails.
  EXPECT_FALSE(w.SetSize(1));
}

TEST_F(PartialStreamTest, SeekClampsIntoTheWindow) {
  TPartialStream w(base, 3, 4);
  EXPECT_EQ(w.Seek(-5, SeekOrigin::Begin), 0);
  EXPECT_EQ(w.Seek(9, SeekOrigin::Begin), 4);
  EXPECT_EQ(w.Seek(-1, SeekOrigin::End), 3);
  EXPECT_EQ(w.Seek(3, SeekOrigin::End), 4);
  EXPECT_EQ(w.Seek(-9, SeekOrigin::End), 0);
  EXPECT_EQ(w.Seek(2, SeekOrigin::Current), 2);
  EXPECT_EQ(w.Seek(5, SeekOrigin::Current), 4);
  // Someone else moved the underlying stream outside the window: it comes back in.
  base.SetPosition(9);
  // A base position of 9 is 6 into the window, clamped to its end at 4.
  EXPECT_EQ(w.Seek(0, SeekOrigin::Current), 4);
  base.SetPosition(0);
  char c = 0;
  // With the base at 0, before the window, the next read starts at the window's first byte.
  EXPECT_EQ(w.Read(&c, 1), 1);
  EXPECT_EQ(c, '3');
}

}  // namespace
}  // namespace quillon

// The line reader under the parser: header lines end at CR LF only, body lines at CR (with its
// LF) or at LF when the rest of the buffer holds no CR.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/stream.h"
#include "mailtools/message/rfc_text_reader.h"

namespace quillon {
namespace {

std::vector<std::string> Lines(const std::string& text, bool header_mode) {
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  TRFCTextReader reader;
  reader.Start(stream);
  std::vector<std::string> lines;
  std::string_view line;
  while (header_mode ? reader.ReadHeaderLine(line) : reader.ReadBodyLine(line))
    lines.emplace_back(line);
  EXPECT_EQ(reader.Position(), static_cast<int64_t>(text.size()));
  return lines;
}

TEST(RfcTextReader, LineModes) {
  struct Case {
    std::string text;
    std::vector<std::string> header;
    std::vector<std::string> body;
  };
  const std::string long_line(5000, 'x');
  const Case cases[] = {
      {"a\r\nb\r\n", {"a\r\n", "b\r\n"}, {"a", "b"}},
      {"a\nb\rc\r\n", {"a\nb\rc\r\n"}, {"a\nb", "c"}},
      {"a\nb\n", {"a\nb\n"}, {"a", "b"}},
      {std::string("a\0b\r\n", 5), {"a b\r\n"}, {"a b"}},
      {"\r\n\r\nx", {"\r\n", "\r\n", "x"}, {"", "", "x"}},
      {long_line + "\r\n" + long_line + "\n" + long_line,
       {long_line + "\r\n", long_line + "\n" + long_line},
       {long_line, long_line, long_line}},
      // A CR LF split by the end of the first read.
      {std::string(4095, 'y') + "\r\nz",
       {std::string(4095, 'y') + "\r\n", "z"},
       {std::string(4095, 'y'), "z"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(c.text, true), c.header) << c.text.substr(0, 20);
    EXPECT_EQ(Lines(c.text, false), c.body) << c.text.substr(0, 20);
  }
}

}  // namespace
}  // namespace quillon

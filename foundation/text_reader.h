#pragma once
// A buffered line reader over a region of a stream. A line ends at CR, LF, CR LF or LF CR; a
// repeated CR or LF starts an empty line.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/stream.h"

namespace quillon {

class TTextReader {
 public:
  static constexpr int64_t kBufferSize = 16384;

  // The region starts at the stream's current position and is length bytes long (the rest of the
  // stream when negative). An empty region gives a reader at its end. Returns nullptr when the
  // position cannot be read or the first buffer of a non-empty region reads nothing.
  static std::unique_ptr<TTextReader> Create(TStream& stream, int64_t length = -1);
  // The same over a stream the reader owns and frees.
  static std::unique_ptr<TTextReader> Create(std::unique_ptr<TStream> stream, int64_t length = -1);

  // The next line without its line end. At the end of the region Eof() becomes true and the
  // text gathered so far is returned.
  std::string ReadLine();
  // Appends every remaining line; an empty last line at the end of the region is not added.
  void ReadAll(std::vector<std::string>& lines);

  bool Eof() const { return eof_; }
  // Bytes of the region consumed so far, line ends included.
  int64_t Consumed() const { return consumed_; }

 private:
  TTextReader(TStream& stream, std::unique_ptr<TStream> owned);
  static std::unique_ptr<TTextReader> Start(std::unique_ptr<TTextReader> reader, int64_t length);
  // Reads the next piece of the region into the buffer; false when nothing is left.
  bool Fill();

  TStream& stream_;
  std::unique_ptr<TStream> owned_;
  int64_t region_start_ = 0;
  int64_t region_length_ = 0;
  int64_t next_read_ = 0;
  int64_t consumed_ = 0;
  std::vector<char> buffer_;
  size_t fill_ = 0;
  size_t index_ = 0;
  bool eof_ = false;
  // The CR or LF that ended the previous line on the last byte of a buffer: its partner may be
  // the first byte of the next buffer.
  char split_line_end_ = 0;
};

}  // namespace quillon

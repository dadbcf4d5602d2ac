#pragma once
// The forward line reader under the message parser. It never writes to the stream and replaces
// every NUL byte it reads by a blank. Two line modes:
//  - header lines end at CR LF only (a lone CR or LF stays inside the line);
//  - body lines end at CR (a following LF belongs to the line end), or at LF when the rest of the
//    read buffer holds no CR.

#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/stream.h"

namespace quillon {

class TRFCTextReader {
 public:
  // Bytes asked of the stream per read.
  static constexpr int64_t kReadSize = 4096;

  TRFCTextReader() = default;
  TRFCTextReader(const TRFCTextReader&) = delete;
  TRFCTextReader& operator=(const TRFCTextReader&) = delete;
  virtual ~TRFCTextReader() = default;

  // Starts reading the stream from its offset 0 (the stream must outlive the reading).
  void Start(TStream& stream);
  TStream* Stream() const { return stream_; }
  int64_t StreamSize() const { return size_; }

  // Offset of the next unread byte.
  int64_t Position() const { return base_ + static_cast<int64_t>(start_); }

  // The next header line including its CR LF when it has one; false at the end. The view is
  // valid until the next call.
  bool ReadHeaderLine(std::string_view& line);
  // The next body line without its line end; false at the end.
  bool ReadBodyLine(std::string_view& line);
  // The next byte without consuming it; -1 at the end.
  int Peek();

 private:
  // Keeps the unread bytes and appends the next piece of the stream; false when nothing more.
  bool More();
  // Index of the first CR at or after from in the buffer, or fill_ when none.
  size_t FindCr(size_t from);

  TStream* stream_ = nullptr;
  int64_t size_ = 0;
  int64_t next_read_ = 0;  // stream offset of the next read
  int64_t base_ = 0;       // stream offset of buffer_[0]
  std::vector<char> buffer_;
  size_t start_ = 0;  // first unread byte
  size_t fill_ = 0;   // end of the bytes read
  // The first CR at or after cr_from_ is at cr_at_, searched up to cr_end_ (cr_at_ == cr_end_
  // when there was none there).
  size_t cr_from_ = 0, cr_at_ = 0, cr_end_ = 0;
};

}  // namespace quillon

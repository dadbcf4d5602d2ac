/*
 * Reads lines from a region of a stream that starts at the stream's position when the reader is
 * created and runs for a given length or to the stream's end. Bytes come through a buffer of
 * kBufferSize, and each refill seeks to next_read_ first, so other code may move the stream
 * between refills. A line ends at CR, LF, CR LF or LF CR. When the first byte of a pair is the
 * last buffered byte, split_line_end_ carries it to the next ReadLine, which drops the partner if
 * it comes next; consumed_ counts every byte taken, line ends included.
 */
#include "foundation/text_reader.h"

#include <algorithm>

namespace quillon {

namespace {

// Gives LF for CR and CR for anything else, so CR LF and LF CR each count as a single line end.
char PartnerOf(char line_end) {
  return line_end == '\r' ? '\n' : '\r';
}

}  // namespace

TTextReader::TTextReader(TStream& stream, std::unique_ptr<TStream> owned)
    : stream_(stream), owned_(std::move(owned)) {}

std::unique_ptr<TTextReader> TTextReader::Create(TStream& stream, int64_t length) {
  return Start(std::unique_ptr<TTextReader>(new TTextReader(stream, nullptr)), length);
}

std::unique_ptr<TTextReader> TTextReader::Create(std::unique_ptr<TStream> stream, int64_t length) {
  if (!stream) return nullptr;
  TStream& ref = *stream;
  // The reference is taken before the pointer is moved into the reader, which then keeps the
  // stream alive while it reads from it.
  return Start(std::unique_ptr<TTextReader>(new TTextReader(ref, std::move(stream))), length);
}

std::unique_ptr<TTextReader> TTextReader::Start(std::unique_ptr<TTextReader> reader,
                                                int64_t length) {
  int64_t start = reader->stream_.Position();
  if (start < 0) return nullptr;
  // A negative length means reading to the end; a position past the end gives an empty region
  // rather than a negative one.
  if (length < 0) length = std::max<int64_t>(0, reader->stream_.GetSize() - start);
  reader->region_start_ = start;
  reader->region_length_ = length;
  reader->next_read_ = start;
  if (length == 0) {
    reader->eof_ = true;
    return reader;
  }
  reader->buffer_.resize(kBufferSize);
  // A non-empty region whose first read fails gives no reader at all.
  if (!reader->Fill()) return nullptr;
  return reader;
}

bool TTextReader::Fill() {
  int64_t left = region_start_ + region_length_ - next_read_;
  if (left <= 0) return false;
  int64_t want = std::min(left, kBufferSize);
  if (stream_.Seek(next_read_, SeekOrigin::Begin) != next_read_) return false;
  int64_t got = stream_.Read(buffer_.data(), want);
  // A short read is accepted; only a failed seek or a read of no bytes ends the data.
  if (got <= 0) return false;
  next_read_ += got;
  fill_ = static_cast<size_t>(got);
  index_ = 0;
  return true;
}

std::string TTextReader::ReadLine() {
  std::string line;
  if (eof_) return line;
  if (split_line_end_ != 0) {
    char partner = PartnerOf(split_line_end_);
    split_line_end_ = 0;
    // The partner may be in the next buffer; if there is no next buffer, the input has ended.
    if (index_ >= fill_ && !Fill()) {
      eof_ = true;
      return line;
    }
    if (buffer_[index_] == partner) {
      ++index_;
      ++consumed_;
    }
  }
  for (;;) {
    if (index_ >= fill_ && !Fill()) {
      eof_ = true;
      return line;
    }
    const char* begin = buffer_.data() + index_;
    const char* end = buffer_.data() + fill_;
    const char* stop = std::find_if(begin, end, [](char c) { return c == '\r' || c == '\n'; });
    line.append(begin, stop);
    if (stop == end) {
      consumed_ += end - begin;
      index_ = fill_;
      continue;
    }
    const char line_end = *stop;
    consumed_ += stop - begin + 1;
    index_ += static_cast<size_t>(stop - begin) + 1;
    // The line end was the last buffered byte, so its partner can only be checked on the next
    // call.
    if (index_ >= fill_) {
      split_line_end_ = line_end;
    } else if (buffer_[index_] == PartnerOf(line_end)) {
      ++index_;
      ++consumed_;
    }
    return line;
  }
}

void TTextReader::ReadAll(std::vector<std::string>& lines) {
  while (!eof_) {
    std::string line = ReadLine();
    // The final call at the end returns whatever remains. An empty remainder is not a line, so
    // text that ends with a line end gives no extra empty line.
    if (eof_ && line.empty()) break;
    lines.push_back(std::move(line));
  }
}

}  // namespace quillon

/*
 * Splits a stream into lines through one growing buffer, refilled in pieces of at most kReadSize
 * bytes. start_ is the next unread byte and fill_ the end of the buffered data. Before each read,
 * More moves the unread tail to the front, so a view returned by a read function may not outlive
 * the next call. FindCr keeps its last search in cr_from_, cr_at_ and cr_end_, so bytes already
 * searched without a CR are not searched again.
 */
#include "mailtools/message/rfc_text_reader.h"

#include <algorithm>
#include <cstring>

namespace quillon {

void TRFCTextReader::Start(TStream& stream) {
  stream_ = &stream;
  size_ = std::max<int64_t>(stream.GetSize(), 0);
  stream.Seek(0, SeekOrigin::Begin);
  next_read_ = 0;
  base_ = 0;
  start_ = fill_ = 0;
  cr_from_ = cr_at_ = cr_end_ = 0;
  // Example: a 100-byte stream gets a 101-byte buffer and an empty stream 16 bytes. More grows the
  // buffer when a piece would not fit.
  const int64_t first = std::max<int64_t>(16, std::min<int64_t>(kReadSize, size_ + 1));
  buffer_.assign(static_cast<size_t>(first), 0);
}

bool TRFCTextReader::More() {
  if (stream_ == nullptr || next_read_ >= size_) return false;
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, fill_ - start_);
    fill_ -= start_;
    // base_ stays the stream offset of buffer_[0].
    base_ += static_cast<int64_t>(start_);
    // A cached CR before start_ is already consumed, so the cache is dropped. Otherwise the cache
    // moves with the bytes.
    if (cr_at_ < start_) {
      cr_from_ = cr_at_ = cr_end_ = 0;
    } else {
      cr_from_ = std::max(cr_from_, start_) - start_;
      cr_at_ -= start_;
      cr_end_ -= start_;
    }
    start_ = 0;
  }
  const size_t want = static_cast<size_t>(std::min<int64_t>(kReadSize, size_ - next_read_));
  if (buffer_.size() < fill_ + want) buffer_.resize(std::max(buffer_.size() * 2, fill_ + want));
  // Each piece is read at next_read_ after a seek, so reading does not depend on where other users
  // of the stream left its position.
  if (stream_->Seek(next_read_, SeekOrigin::Begin) != next_read_) return false;
  const int64_t got = stream_->Read(buffer_.data() + fill_, static_cast<int64_t>(want));
  if (got <= 0) {
    // A stream shorter than it said: what was read is all there is.
    size_ = next_read_;
    return false;
  }
  char* piece = buffer_.data() + fill_;
  // Zero bytes become spaces, so no line handed out contains one.
  for (char* nul = static_cast<char*>(std::memchr(piece, 0, static_cast<size_t>(got)));
       nul != nullptr;
       nul = static_cast<char*>(std::memchr(nul, 0, static_cast<size_t>(piece + got - nul))))
    *nul = ' ';
  fill_ += static_cast<size_t>(got);
  next_read_ += got;
  return true;
}

size_t TRFCTextReader::FindCr(size_t from) {
  // A cached CR at or after from is returned without searching. After a search that found no CR,
  // only the bytes added since cr_end_ are searched.
  if (from >= cr_from_ && from <= cr_at_ && cr_at_ < cr_end_) return cr_at_;
  size_t search = from;
  if (from >= cr_from_ && cr_at_ == cr_end_ && from <= cr_end_) search = cr_end_;
  const void* hit =
      search < fill_ ? std::memchr(buffer_.data() + search, '\r', fill_ - search) : nullptr;
  cr_from_ = from;
  cr_end_ = fill_;
  cr_at_ = hit ? static_cast<size_t>(static_cast<const char*>(hit) - buffer_.data()) : fill_;
  return cr_at_;
}

int TRFCTextReader::Peek() {
  if (start_ == fill_ && !More()) return -1;
  return static_cast<uint8_t>(buffer_[start_]);
}

// The line ends at CR LF and includes it, and a lone CR stays inside the line. Only the last line
// may lack CR LF.
bool TRFCTextReader::ReadHeaderLine(std::string_view& line) {
  if (start_ == fill_ && !More()) return false;
  size_t scan = start_;
  for (;;) {
    size_t cr = FindCr(scan);
    while (cr + 1 < fill_) {
      if (buffer_[cr + 1] == '\n') {
        line = std::string_view(buffer_.data() + start_, cr + 2 - start_);
        start_ = cr + 2;
        return true;
      }
      cr = FindCr(cr + 1);
    }
    // Unread from scan on: the bytes up to a final CR hold no line end yet.
    const size_t keep_from = cr < fill_ ? cr : fill_;
    const size_t old_start = start_;
    if (!More()) {
      line = std::string_view(buffer_.data() + start_, fill_ - start_);
      start_ = fill_;
      return true;
    }
    // Re-bases the scan after More's compaction. For example, a search stopped at 99 with start_
    // at 40 resumes at 59 once start_ is 0.
    scan = keep_from - old_start + start_;
  }
}

// The line excludes its end, which is CR LF, a lone CR, or an LF when no CR lies in the buffered
// bytes from scan on.
bool TRFCTextReader::ReadBodyLine(std::string_view& line) {
  if (start_ == fill_ && !More()) return false;
  size_t scan = start_;
  for (;;) {
    const size_t cr = FindCr(scan);
    if (cr < fill_) {
      if (cr + 1 == fill_) {
        // Whether an LF follows is in the next piece.
        const size_t old_start = start_;
        if (More()) {
          scan = cr - old_start + start_;
          continue;
        }
      }
      line = std::string_view(buffer_.data() + start_, cr - start_);
      start_ = cr + 1;
      // CR LF is consumed as a single line end.
      if (start_ < fill_ && buffer_[start_] == '\n') ++start_;
      return true;
    }
    const void* lf = std::memchr(buffer_.data() + scan, '\n', fill_ - scan);
    if (lf != nullptr) {
      const size_t at = static_cast<size_t>(static_cast<const char*>(lf) - buffer_.data());
      line = std::string_view(buffer_.data() + start_, at - start_);
      start_ = at + 1;
      return true;
    }
    const size_t old_start = start_;
    const size_t old_fill = fill_;
    if (!More()) {
      line = std::string_view(buffer_.data() + start_, fill_ - start_);
      start_ = fill_;
      return true;
    }
    // Only the bytes just read are searched again.
    scan = old_fill - old_start + start_;
  }
}

}  // namespace quillon

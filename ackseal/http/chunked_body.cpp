/*
 * Runs a state machine that copes with any split of the input. Size and trailer lines build up in
 * line_ across calls until CR LF, Data passes up to chunk_left_ bytes to Store, and DataCr and
 * DataLf demand the CR LF after each chunk. A zero size switches to Trailer, and the first empty
 * trailer line reaches Done, after which any remaining bytes are ignored.
 */
#include "ackseal/http/chunked_body.h"

#include "foundation/ascii_text.h"

namespace quillon::ackseal {

int64_t TBodyCollectorChunked::ParseChunkSize(std::string_view line) {
  // Extensions after ';' and surrounding blanks are removed first, so "1a; name=x" gives 26.
  line = Trim(line.substr(0, line.find(';')));
  if (line.empty()) return -1;
  int64_t size = 0;
  for (const char c : line) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return -1;
    // Sizes past 2^59 are not bodies anyone sends; refusing them keeps the sum in range.
    if (size >= (int64_t{1} << 59)) return -1;
    size = size * 16 + digit;
  }
  return size;
}

bool TBodyCollectorChunked::TransferBody(std::string_view bytes, int& error, bool& finished,
                                         TStream* output) {
  error = 0;
  while (!bytes.empty() && state_ != State::Done) {
    switch (state_) {
      case State::SizeLine:
      case State::Trailer: {
        line_ += bytes.front();
        bytes.remove_prefix(1);
        if (line_.size() > kMaxChunkLine) {
          error = kBodyMalformed;
          return false;
        }
        // Only CR LF ends a line; a bare LF stays part of the line, which then runs on toward
        // kMaxChunkLine.
        if (line_.size() < 2 || line_[line_.size() - 2] != '\r' || line_.back() != '\n') break;
        line_.resize(line_.size() - 2);
        if (state_ == State::Trailer) {
          if (line_.empty()) state_ = State::Done;
          line_.clear();
          break;
        }
        const int64_t size = ParseChunkSize(line_);
        line_.clear();
        if (size < 0) {
          error = kBodyMalformed;
          return false;
        }
        // Checked at the size line, before any of the chunk's data, so an oversized chunk fails
        // before a byte of it is stored.
        if (size > max_body_size_ - received_) {
          error = kBodyNotStored;
          return false;
        }
        chunk_left_ = size;
        state_ = size == 0 ? State::Trailer : State::Data;
        break;
      }
      case State::Data: {
        const size_t take =
            static_cast<size_t>(std::min<int64_t>(chunk_left_, static_cast<int64_t>(bytes.size())));
        if (!Store(bytes.substr(0, take), error, output)) return false;
        bytes.remove_prefix(take);
        chunk_left_ -= static_cast<int64_t>(take);
        if (chunk_left_ == 0) state_ = State::DataCr;
        break;
      }
      case State::DataCr:
      case State::DataLf: {
        const char expected = state_ == State::DataCr ? '\r' : '\n';
        if (bytes.front() != expected) {
          error = kBodyMalformed;
          return false;
        }
        bytes.remove_prefix(1);
        state_ = state_ == State::DataCr ? State::DataLf : State::SizeLine;
        break;
      }
      case State::Done:
        break;
    }
  }
  finished = state_ == State::Done;
  return true;
}

}  // namespace quillon::ackseal

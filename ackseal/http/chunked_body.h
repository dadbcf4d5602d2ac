#pragma once
// The chunked transfer coding of HTTP/1.1: size lines in hexadecimal (extensions after ";"
// ignored), data, CR LF after each chunk, a last chunk of size 0 and an optional trailer that
// ends with an empty line.

#include "ackseal/http/body_collector.h"

namespace quillon::ackseal {

// The longest size line or trailer line accepted, CR LF included.
inline constexpr size_t kMaxChunkLine = 1024;

class TBodyCollectorChunked : public TBodyCollectorAbstract {
 public:
  explicit TBodyCollectorChunked(int64_t max_body_size = kMaxReplyBodySize)
      : TBodyCollectorAbstract(max_body_size) {}

  bool SetHeader(const TEntityHeader&) override { return true; }
  // The body is finished when the trailer after the last chunk has ended; a size that is not
  // hexadecimal, a missing CR LF after a chunk, an over-long line or a body beyond the limit
  // fail it.
  bool TransferBody(std::string_view bytes, int& error, bool& finished, TStream* output) override;
  int64_t ExpectedSize() const override { return kUnknownBodySize; }
  // Once the last chunk has arrived a close only cuts the trailer, which carries no content.
  bool EndsWithConnection() const override {
    return state_ == State::Trailer || state_ == State::Done;
  }

  // The chunk size of a size line (without CR LF), or -1 when it is not a hexadecimal number.
  static int64_t ParseChunkSize(std::string_view line);

 private:
  enum class State { SizeLine, Data, DataCr, DataLf, Trailer, Done };

  State state_ = State::SizeLine;
  std::string line_;
  int64_t chunk_left_ = 0;
};

}  // namespace quillon::ackseal

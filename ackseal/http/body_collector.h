#pragma once
// Collectors of a reply body. Each takes the body's bytes as they arrive, writes the body's
// content to an output stream (or drops it when there is none) and tells when the body is whole.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>

#include "ackseal/http/reply_header.h"

namespace quillon {
class TStream;
}

namespace quillon::ackseal {

// Error codes of TransferBody; they are also the exchange states they lead to.
inline constexpr int kBodyMalformed = 2;
inline constexpr int kBodyNotStored = 4;

// ExpectedSize of a body whose size the header does not give.
inline constexpr int64_t kUnknownBodySize = std::numeric_limits<int32_t>::max();

// The largest body the client keeps; a larger one is refused, not cut.
inline constexpr int64_t kMaxReplyBodySize = 16 * 1024 * 1024;

class TBodyCollectorAbstract {
 public:
  explicit TBodyCollectorAbstract(int64_t max_body_size) : max_body_size_(max_body_size) {}
  virtual ~TBodyCollectorAbstract() = default;

  virtual bool SetHeader(const TEntityHeader& header) = 0;
  // Takes the next bytes. False with error set (kBodyMalformed, kBodyNotStored) when the bytes
  // cannot be taken; finished becomes true once the body is whole, and bytes after its end are
  // dropped. output may be null.
  virtual bool TransferBody(std::string_view bytes, int& error, bool& finished,
                            TStream* output) = 0;
  // The size of the body's content, or kUnknownBodySize.
  virtual int64_t ExpectedSize() const = 0;
  // The body is whole when the server closes the connection (now, after what came so far).
  virtual bool EndsWithConnection() const = 0;

  // Content bytes taken so far.
  int64_t Received() const { return received_; }

 protected:
  // Writes content bytes, counting them against the size limit.
  bool Store(std::string_view bytes, int& error, TStream* output);

  int64_t max_body_size_;
  int64_t received_ = 0;
};

// A body of Content-Length bytes, or one that ends with the connection when the field is absent.
class TBodyCollectorContentLength : public TBodyCollectorAbstract {
 public:
  explicit TBodyCollectorContentLength(int64_t max_body_size = kMaxReplyBodySize)
      : TBodyCollectorAbstract(max_body_size) {}

  // Fails for a Content-Length that is not an unsigned decimal number (blanks around it allowed)
  // or that exceeds the body size limit.
  bool SetHeader(const TEntityHeader& header) override;
  bool TransferBody(std::string_view bytes, int& error, bool& finished, TStream* output) override;
  int64_t ExpectedSize() const override { return expected_; }
  bool EndsWithConnection() const override { return expected_ == kUnknownBodySize; }

 private:
  int64_t expected_ = kUnknownBodySize;
};

// The collector the reply header calls for: chunked when Transfer-Encoding is "chunked" (any
// case), otherwise by content length. SetHeader is not called yet.
std::unique_ptr<TBodyCollectorAbstract> MakeBodyCollector(
    const TEntityHeader& header, int64_t max_body_size = kMaxReplyBodySize);

}  // namespace quillon::ackseal

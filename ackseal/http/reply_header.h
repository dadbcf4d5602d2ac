#pragma once
// The reply header of an HTTP exchange, collected from raw bytes: status line, the fields the
// client understands, and the body bytes that arrived together with the header.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::ackseal {

// The values of the reply fields the client acts on; a later line overwrites an earlier one.
struct TEntityHeader {
  std::string transfer_encoding;
  std::string connection;
  std::string proxy_connection;
  std::string content_length;
  bool has_content_length = false;
  // Every Proxy-Authenticate value in arrival order.
  std::vector<std::string> proxy_authenticate;

  bool Chunked() const;
  // Connection or Proxy-Connection says "keep-alive" (in any case).
  bool KeepAlive() const;
};

// The largest reply header the collector accepts, status line and empty line included.
inline constexpr size_t kMaxReplyHeaderSize = 64 * 1024;

class TCollector {
 public:
  enum class Result { NeedMore, Complete, Rejected };

  explicit TCollector(size_t max_header_size = kMaxReplyHeaderSize)
      : max_header_size_(max_header_size) {}

  // Takes the next bytes of the reply. Once the empty line has arrived the header is parsed and
  // the bytes after it are kept as the first body bytes; later calls return the same result and
  // take nothing. A header larger than the limit, or a line that cannot be read, is Rejected.
  Result Feed(std::string_view bytes);

  bool Complete() const { return result_ == Result::Complete; }
  const std::vector<std::string>& Lines() const { return lines_; }
  const std::string& StatusLine() const { return status_line_; }
  const std::string& Protocol() const { return protocol_; }
  const std::string& StatusCode() const { return status_code_; }
  const std::string& Reason() const { return reason_; }
  const TEntityHeader& Header() const { return header_; }
  const std::string& BodyBytes() const { return body_bytes_; }

 private:
  Result Parse();

  size_t max_header_size_;
  size_t header_size_ = 0;
  Result result_ = Result::NeedMore;
  std::string line_;
  std::vector<std::string> lines_;
  std::string status_line_;
  std::string protocol_;
  std::string status_code_;
  std::string reason_;
  TEntityHeader header_;
  std::string body_bytes_;
};

}  // namespace quillon::ackseal

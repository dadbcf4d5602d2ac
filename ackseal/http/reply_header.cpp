/*
 * Collects a proxy reply header from bytes fed in pieces and parses it. Feed gathers CRLF-ended
 * lines until a blank line. Parse then splits the status line and keeps only the fields that proxy
 * authentication and body reading use. The bytes after the header are kept as the start of the
 * body.
 */
#include "ackseal/http/reply_header.h"

#include <algorithm>

#include "foundation/ascii_text.h"

namespace quillon::ackseal {

bool TEntityHeader::Chunked() const {
  return UpperAscii(transfer_encoding) == "CHUNKED";
}

bool TEntityHeader::KeepAlive() const {
  // The whole value must equal keep-alive, ignoring case, in either Connection or
  // Proxy-Connection.
  return UpperAscii(connection) == "KEEP-ALIVE" || UpperAscii(proxy_connection) == "KEEP-ALIVE";
}

TCollector::Result TCollector::Feed(std::string_view bytes) {
  // A finished or rejected collector returns its result without reading more.
  if (result_ != Result::NeedMore) return result_;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The count covers every byte over all calls and is checked before each byte is stored.
    if (++header_size_ > max_header_size_) return result_ = Result::Rejected;
    line_ += bytes[i];
    if (line_.size() >= 2 && line_[line_.size() - 2] == '\r' && line_.back() == '\n') {
      line_.resize(line_.size() - 2);
      if (line_.empty()) {
        // The rest of the current piece after the blank line is kept as body.
        body_bytes_.assign(bytes.substr(i + 1));
        return result_ = Parse();
      }
      lines_.push_back(std::move(line_));
      line_.clear();
    }
  }
  return result_;
}

TCollector::Result TCollector::Parse() {
  if (lines_.empty()) return Result::Rejected;
  for (const std::string& line : lines_) {
    // Every line, the status line too, must have at least four characters.
    if (line.size() < 4) return Result::Rejected;
  }
  status_line_ = lines_.front();
  const size_t first = status_line_.find(' ');
  if (first == std::string::npos) return Result::Rejected;
  protocol_ = status_line_.substr(0, first);
  const size_t second = status_line_.find(' ', first + 1);
  // "HTTP/1.1 407 Proxy Authentication Required" gives protocol HTTP/1.1, code 407 and the rest as
  // the reason; with no second blank, the code runs to the end.
  status_code_ = status_line_.substr(
      first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
  if (second != std::string::npos) reason_ = status_line_.substr(second + 1);
  if (status_code_.empty()) return Result::Rejected;

  for (size_t i = 1; i < lines_.size(); ++i) {
    const std::string& line = lines_[i];
    const size_t blank = line.find(' ');
    // A field is "Name: value"; a line without the blank names nothing the client uses.
    if (blank == std::string::npos || blank == 0) continue;
    // The name ends one character before the first blank, dropping the colon: "Connection: close"
    // gives CONNECTION with the value close.
    const std::string name = UpperAscii(std::string_view(line).substr(0, blank - 1));
    std::string value = line.substr(blank + 1);
    if (name == "PROXY-AUTHENTICATE") {
      // Proxy-Authenticate fields accumulate; for the other fields, the last one wins.
      header_.proxy_authenticate.push_back(std::move(value));
    } else if (name == "TRANSFER-ENCODING") {
      header_.transfer_encoding = std::move(value);
    } else if (name == "CONNECTION") {
      header_.connection = std::move(value);
    } else if (name == "PROXY-CONNECTION") {
      header_.proxy_connection = std::move(value);
    } else if (name == "CONTENT-LENGTH") {
      header_.content_length = std::move(value);
      header_.has_content_length = true;
    }
  }
  return Result::Complete;
}

}  // namespace quillon::ackseal

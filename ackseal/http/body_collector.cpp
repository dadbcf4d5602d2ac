/*
 * Both collectors pass content through Store, which checks the room left under max_body_size_,
 * writes to the optional stream and only then advances received_. MakeBodyCollector picks the
 * collector from the header. The content-length collector reads its expected size in SetHeader,
 * which must run before TransferBody, and then trims each delivery to what is still due.
 */
#include "ackseal/http/body_collector.h"

#include <charconv>

#include "ackseal/http/chunked_body.h"
#include "foundation/ascii_text.h"
#include "foundation/stream.h"

namespace quillon::ackseal {

bool TBodyCollectorAbstract::Store(std::string_view bytes, int& error, TStream* output) {
  if (bytes.empty()) return true;
  // Written as a subtraction so that a huge size cannot overflow a sum; a refusal leaves received_
  // unchanged.
  if (static_cast<int64_t>(bytes.size()) > max_body_size_ - received_) {
    error = kBodyNotStored;
    return false;
  }
  if (output != nullptr && output->Write(bytes.data(), static_cast<int64_t>(bytes.size())) !=
                               static_cast<int64_t>(bytes.size())) {
    error = kBodyNotStored;
    return false;
  }
  received_ += static_cast<int64_t>(bytes.size());
  return true;
}

std::unique_ptr<TBodyCollectorAbstract> MakeBodyCollector(const TEntityHeader& header,
                                                          int64_t max_body_size) {
  if (header.Chunked()) return std::make_unique<TBodyCollectorChunked>(max_body_size);
  return std::make_unique<TBodyCollectorContentLength>(max_body_size);
}

bool TBodyCollectorContentLength::SetHeader(const TEntityHeader& header) {
  expected_ = kUnknownBodySize;
  if (!header.has_content_length) return true;
  const std::string_view text = Trim(header.content_length);
  if (text.empty()) return false;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  // kUnknownBodySize itself means "no length", so a Content-Length equal to it or above it is
  // refused.
  if (value >= static_cast<uint64_t>(kUnknownBodySize)) return false;
  if (static_cast<int64_t>(value) > max_body_size_) return false;
  expected_ = static_cast<int64_t>(value);
  return true;
}

bool TBodyCollectorContentLength::TransferBody(std::string_view bytes, int& error, bool& finished,
                                               TStream* output) {
  error = 0;
  if (expected_ != kUnknownBodySize) {
    const int64_t remaining = expected_ - received_;
    // With expected 10 and 7 received, a delivery of 5 bytes stores only 3, drops the rest and
    // sets finished.
    if (static_cast<int64_t>(bytes.size()) > remaining) bytes = bytes.substr(0, size_t(remaining));
  }
  if (!Store(bytes, error, output)) return false;
  finished = expected_ != kUnknownBodySize && received_ >= expected_;
  return true;
}

}  // namespace quillon::ackseal

#pragma once
// A memory stream whose reads raise an exception, for the components that must tell a stream's
// failure (which they handle) from running out of memory or a programming error (which they pass
// on to the edge that reports it).

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/error.h"
#include "foundation/stream.h"
#include "platform/error.h"

namespace quillon::testing {

// Which reads raise.
enum class RaiseOn {
  kEveryRead,  // a device that is gone
  kReread,     // a read of bytes that were read before: a stream read once, then fails
};

class RaisingStream : public TMemoryStream {
 public:
  RaisingStream(std::string_view bytes, std::exception_ptr failure, RaiseOn when)
      : failure_(std::move(failure)), when_(when) {
    TMemoryStream::Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    TMemoryStream::Seek(0, SeekOrigin::Begin);
  }

  int64_t Read(void* buffer, int64_t count) override {
    const int64_t at = Position();
    if (when_ == RaiseOn::kEveryRead || at < read_end_) std::rethrow_exception(failure_);
    const int64_t got = TMemoryStream::Read(buffer, count);
    read_end_ = std::max(read_end_, at + got);
    return got;
  }

 private:
  std::exception_ptr failure_;
  RaiseOn when_;
  int64_t read_end_ = 0;
};

// The exceptions a read can raise, and whether a component that reads is to handle it.
struct RaisedFailure {
  const char* name;
  std::exception_ptr failure;
  bool handled;  // a stream's failure; otherwise it passes on to the caller
};

inline std::vector<RaisedFailure> RaisedFailures() {
  return {
      {"stream error", std::make_exception_ptr(StreamError("read failed")), true},
      {"platform error", std::make_exception_ptr(platform::PlatformError("read /gone", 5)), true},
      {"out of memory", std::make_exception_ptr(std::bad_alloc()), false},
      {"programming error", std::make_exception_ptr(std::out_of_range("index")), false},
  };
}

}  // namespace quillon::testing

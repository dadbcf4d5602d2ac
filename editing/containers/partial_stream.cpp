/*
 * Confines reads, writes and seeks to a window of a shared stream. Before each call, it pulls the
 * underlying position back into the window if another user moved it out.
 */
#include "partial_stream.h"

#include <algorithm>

namespace quillon {

TPartialStream::TPartialStream(TStream& stream, int64_t start, int64_t length)
    : stream_(stream), start_(std::max<int64_t>(start, 0)), length_(std::max<int64_t>(length, 0)) {
  stream_.Seek(start_, SeekOrigin::Begin);
}

int64_t TPartialStream::Enter() {
  int64_t pos = stream_.Position() - start_;
  // With start 100 and length 50, an underlying position of 40 gives -60; that clamps to 0, and
  // the underlying stream is sought back to 100.
  if (pos < 0 || pos > length_) {
    pos = std::clamp<int64_t>(pos, 0, length_);
    stream_.Seek(start_ + pos, SeekOrigin::Begin);
  }
  return pos;
}

int64_t TPartialStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t pos = Enter();
  // At the window end n is 0, and the underlying stream is not called.
  int64_t n = std::min(count, length_ - pos);
  return n > 0 ? stream_.Read(buffer, n) : 0;
}

int64_t TPartialStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  int64_t pos = Enter();
  int64_t n = std::min(count, length_ - pos);
  return n > 0 ? stream_.Write(buffer, n) : 0;
}

int64_t TPartialStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t pos = Enter();
  int64_t target = pos;
  switch (origin) {
    case SeekOrigin::Begin:
      target = std::clamp<int64_t>(offset, 0, length_);
      break;
    case SeekOrigin::End:
      target = length_ + std::clamp<int64_t>(offset, -length_, 0);
      break;
    case SeekOrigin::Current:
      target = pos + std::clamp<int64_t>(offset, -pos, length_ - pos);
      break;
  }
  int64_t result = stream_.Seek(start_ + target, SeekOrigin::Begin) - start_;
  // The underlying stream's answer is clamped again, so the result stays within 0 .. length
  // whatever that stream returns.
  return std::clamp<int64_t>(result, 0, length_);
}

bool TPartialStream::SetSize(int64_t) {
  return false;
}

}  // namespace quillon

/*
 * Presents the bytes from start to start + length of another stream as a stream of its own. Every
 * Read and Write goes through Prepare, which trims the count to what is left of the window and
 * seeks the underlying stream to the absolute offset. The window therefore keeps its own position,
 * whatever other users do to the shared stream between calls.
 */
#include "foundation/part_stream.h"

#include <algorithm>

namespace quillon {

// A negative start becomes 0 and the length is clamped to 0 .. INT64_MAX - start, so start_ +
// position_ never overflows.
TPartStream::TPartStream(TStream& stream, int64_t start, int64_t length)
    : stream_(stream),
      start_(std::max<int64_t>(0, start)),
      length_(std::clamp<int64_t>(length, 0, INT64_MAX - start_)) {}

int64_t TPartStream::Prepare(int64_t count) {
  int64_t n = std::min(count, length_ - position_);
  if (n <= 0) return 0;
  // A seek that does not land on the offset counts as no room.
  if (stream_.Seek(start_ + position_, SeekOrigin::Begin) != start_ + position_) return 0;
  return n;
}

int64_t TPartStream::Read(void* buffer, int64_t count) {
  int64_t n = Prepare(count);
  if (n <= 0) return 0;
  int64_t got = stream_.Read(buffer, n);
  if (got > 0) position_ += got;
  return std::max<int64_t>(0, got);
}

int64_t TPartStream::Write(const void* buffer, int64_t count) {
  int64_t n = Prepare(count);
  if (n <= 0) return 0;
  int64_t put = stream_.Write(buffer, n);
  if (put > 0) position_ += put;
  return std::max<int64_t>(0, put);
}

int64_t TPartStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = origin == SeekOrigin::Begin     ? 0
                 : origin == SeekOrigin::Current ? position_
                                                 : length_;
  // Saturating: a far offset lands on a window edge instead of overflowing.
  int64_t target;
  // E.g. with length 100, Seek(-10, End) gives 90 and Seek(500, Begin) gives 100.
  if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : length_;
  position_ = std::clamp<int64_t>(target, 0, length_);
  return position_;
}

bool TPartStream::SetSize(int64_t) {
  return false;
}

}  // namespace quillon

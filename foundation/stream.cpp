/*
 * Gives the generic stream its size by seeking, and gives the memory stream reads, writes and
 * seeks over its own byte vector. The position may lie past the end, and the next write then fills
 * the gap with zero bytes through resize.
 */
#include "foundation/stream.h"

#include <algorithm>
#include <cstring>

namespace quillon {

int64_t TStream::GetSize() {
  // The position is saved and the end is sought to learn the size, then the position is restored.
  // A failed seek to the end (-1) is reported as 0.
  int64_t pos = Seek(0, SeekOrigin::Current);
  int64_t size = Seek(0, SeekOrigin::End);
  Seek(pos, SeekOrigin::Begin);
  return size < 0 ? 0 : size;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || position_ >= Size()) return 0;
  int64_t n = std::min(count, Size() - position_);
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || position_ < 0) return 0;
  int64_t end = position_ + count;
  if (end > Size()) data_.resize(static_cast<size_t>(end));
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? position_ : Size();
  int64_t pos = base + offset;
  if (pos < 0) return -1;
  position_ = pos;
  return position_;
}

bool TMemoryStream::SetSize(int64_t size) {
  if (size < 0) return false;
  data_.resize(static_cast<size_t>(size));
  if (position_ > size) position_ = size;
  return true;
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

}  // namespace quillon

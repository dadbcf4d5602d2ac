/*
 * Adapts a TStream to the host's ISequentialStream and keeps a signature in memory that is wiped
 * whenever it is released; Sign writes the encoding into a TWipedMemoryStream and the host reads
 * it back through the adapter.
 */
#include "sequential_stream.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace quillon::ackseal {

HRESULT TSequentialStreamAdapter::Read(void* pv, uint32_t cb, uint32_t* pcbRead) {
  if (pv == nullptr) return STG_E_INVALIDPOINTER;
  try {
    const int64_t read = stream_.Read(pv, cb);
    // A count outside 0..cb gives S_FALSE; only std::exception is mapped to a result, anything
    // else propagates.
    if (read < 0 || read > cb) return S_FALSE;
    if (pcbRead != nullptr) *pcbRead = static_cast<uint32_t>(read);
    return S_OK;
  } catch (const std::exception&) {
    return S_FALSE;
  }
}

HRESULT TSequentialStreamAdapter::Write(const void* pv, uint32_t cb, uint32_t* pcbWritten) {
  if (pv == nullptr) return STG_E_INVALIDPOINTER;
  try {
    const int64_t written = stream_.Write(pv, cb);
    if (written < 0 || written > cb) return STG_E_CANTSAVE;
    if (pcbWritten != nullptr) *pcbWritten = static_cast<uint32_t>(written);
    // On a short write pcbWritten still carries the bytes stored, but the result is
    // STG_E_CANTSAVE.
    return written == cb ? S_OK : STG_E_CANTSAVE;
  } catch (const std::exception&) {
    return STG_E_CANTSAVE;
  }
}

TWipedMemoryStream::TWipedMemoryStream(DerData bytes) : data_(bytes), size_(bytes.size()) {}

int64_t TWipedMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || position_ >= static_cast<int64_t>(size_)) return 0;
  const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(size_) - position_);
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TWipedMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Example: capacity 10, position 8, count 5 gives end 13 and a new capacity of max(13, 20) = 20.
  const int64_t end = position_ + count;
  if (end > static_cast<int64_t>(ByteBuffer::kMaxSize)) return 0;
  if (static_cast<size_t>(end) > data_.size()) {
    // Doubling keeps appends linear; ByteBuffer wipes the old block when it moves.
    data_.Resize(std::max<size_t>(static_cast<size_t>(end),
                                  std::min(ByteBuffer::kMaxSize, data_.size() * 2)));
  }
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  size_ = std::max(size_, static_cast<size_t>(end));
  return count;
}

int64_t TWipedMemoryStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = 0;
  if (origin == SeekOrigin::Current) base = position_;
  if (origin == SeekOrigin::End) base = static_cast<int64_t>(size_);
  const int64_t target = base + offset;
  // Seeking past the end is allowed and a later Read then returns 0; a negative target leaves the
  // position unchanged.
  if (target < 0) return -1;
  position_ = target;
  return position_;
}

bool TWipedMemoryStream::SetSize(int64_t size) {
  if (size < 0 || size > static_cast<int64_t>(ByteBuffer::kMaxSize)) return false;
  const size_t new_size = static_cast<size_t>(size);
  if (new_size > data_.size()) data_.Resize(new_size);
  // Shrinking zeroes the bytes cut off, since they stay in the block beyond size_.
  if (new_size < size_) std::memset(data_.data() + new_size, 0, size_ - new_size);
  size_ = new_size;
  position_ = std::min(position_, size);
  return true;
}

void TWipedMemoryStream::Clear() {
  data_.Clear();
  size_ = 0;
  position_ = 0;
}

}  // namespace quillon::ackseal

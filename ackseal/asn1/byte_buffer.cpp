/*
 * Implements the wiping buffer. Memory is allocated only for non-empty sizes, every old block is
 * wiped across its full capacity before release, and growth goes through Reallocate, which copies
 * the live bytes into a zeroed block.
 */
#include "ackseal/asn1/byte_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/ascii_text.h"
#include "foundation/error.h"
#include "foundation/secret.h"

namespace quillon::ackseal {

namespace {

void CheckSize(size_t size) {
  if (size > ByteBuffer::kMaxSize) throw Error("Byte buffer too large");
}

}  // namespace

ByteBuffer::ByteBuffer(size_t size) {
  CheckSize(size);
  if (size == 0) return;
  data_ = std::make_unique<uint8_t[]>(size);  // value-initialised: zero bytes
  size_ = capacity_ = size;
}

ByteBuffer::ByteBuffer(const uint8_t* data, size_t size) {
  CheckSize(size);
  if (size == 0) return;
  // An uninitialised block is enough here because memcpy overwrites every byte of it.
  data_ = std::make_unique_for_overwrite<uint8_t[]>(size);
  std::memcpy(data_.get(), data, size);
  size_ = capacity_ = size;
}

ByteBuffer ByteBuffer::FromText(std::string_view text) {
  return ByteBuffer(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::move(other.data_)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) {
  if (this != &other) {
    // The copy is made first: if it throws, this buffer is untouched, and the move then wipes the
    // old contents.
    ByteBuffer copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    // Wipes and frees the current block before taking the other's, so its bytes are not left in
    // released memory.
    Clear();
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void ByteBuffer::Clear() {
  // Wipes the whole capacity, including the spare bytes beyond size_.
  if (data_) WipeBytes(data_.get(), capacity_);
  data_.reset();
  size_ = capacity_ = 0;
}

void ByteBuffer::Reallocate(size_t capacity) {
  auto fresh = std::make_unique<uint8_t[]>(capacity);
  if (size_ > 0) std::memcpy(fresh.get(), data_.get(), size_);
  if (data_) WipeBytes(data_.get(), capacity_);
  data_ = std::move(fresh);
  capacity_ = capacity;
}

void ByteBuffer::Reserve(size_t capacity) {
  CheckSize(capacity);
  if (capacity > capacity_) Reallocate(capacity);
}

void ByteBuffer::Append(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  // Written as a subtraction so that size_ plus the new bytes cannot wrap around.
  if (bytes.size() > kMaxSize - size_) throw Error("Byte buffer too large");
  const size_t needed = size_ + bytes.size();
  if (needed > capacity_) {
    // The source may lie inside this buffer; copy it out before the old block is wiped.
    if (bytes.data() >= data_.get() && bytes.data() < data_.get() + capacity_) {
      ByteBuffer source(bytes);
      // Growth at least doubles and is capped at kMaxSize: capacity 10 holding 10 bytes plus 3
      // more gives max(13, 20) = 20.
      Reallocate(std::max(needed, std::min(kMaxSize, capacity_ * 2)));
      std::memcpy(data_.get() + size_, source.data(), source.size());
    } else {
      Reallocate(std::max(needed, std::min(kMaxSize, capacity_ * 2)));
      std::memcpy(data_.get() + size_, bytes.data(), bytes.size());
    }
  } else {
    // memmove, because the source may overlap the free tail of this same buffer.
    std::memmove(data_.get() + size_, bytes.data(), bytes.size());
  }
  size_ = needed;
}

void ByteBuffer::Append(uint8_t byte) {
  Append(std::span<const uint8_t>(&byte, 1));
}

void ByteBuffer::Resize(size_t size) {
  CheckSize(size);
  // An empty buffer owns no memory, so shrinking to zero releases the block.
  if (size == 0) {
    Clear();
    return;
  }
  if (size > capacity_) Reallocate(size);
  if (size > size_) {
    // New bytes are zeroed even when the capacity already sufficed and no fresh block was made.
    std::memset(data_.get() + size_, 0, size - size_);
  } else if (size < size_) {
    WipeBytes(data_.get() + size, size_ - size);
  }
  size_ = size;
}

bool operator==(const ByteBuffer& a, const ByteBuffer& b) {
  // The empty check keeps memcmp from being called with null data pointers.
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

std::string ToHex(std::span<const uint8_t> bytes) {
  return HexOf(bytes, HexCase::kUpper);
}

}  // namespace quillon::ackseal

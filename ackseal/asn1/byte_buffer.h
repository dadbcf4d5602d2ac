#pragma once
// The owning byte buffer of the signing plug-in. Buffers hold encodings, keys and intermediate
// values alike, so every release (destruction, Clear, growth, assignment) zero-fills the memory
// first with a wipe the compiler cannot drop. Sizes are limited to what a 32-bit signed length can
// hold; an empty buffer owns no memory.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quillon::ackseal {

class ByteBuffer {
 public:
  static constexpr size_t kMaxSize = 0x7FFFFFFF;

  ByteBuffer() = default;
  // size zero bytes.
  explicit ByteBuffer(size_t size);
  ByteBuffer(const uint8_t* data, size_t size);
  explicit ByteBuffer(std::span<const uint8_t> bytes) : ByteBuffer(bytes.data(), bytes.size()) {}
  ByteBuffer(std::initializer_list<uint8_t> bytes) : ByteBuffer(bytes.begin(), bytes.size()) {}
  // The bytes of a text, without a terminating zero.
  static ByteBuffer FromText(std::string_view text);

  ByteBuffer(const ByteBuffer& other) : ByteBuffer(other.data(), other.size()) {}
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(const ByteBuffer& other);
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ~ByteBuffer() { Clear(); }

  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t& operator[](size_t i) { return data_[i]; }
  uint8_t operator[](size_t i) const { return data_[i]; }
  uint8_t* begin() { return data_.get(); }
  uint8_t* end() { return data_.get() + size_; }
  const uint8_t* begin() const { return data_.get(); }
  const uint8_t* end() const { return data_.get() + size_; }

  std::span<const uint8_t> span() const { return {data_.get(), size_}; }
  operator std::span<const uint8_t>() const { return span(); }

  // Throw quillon::Error when the result would exceed kMaxSize.
  void Append(std::span<const uint8_t> bytes);
  void Append(uint8_t byte);
  // Growing adds zero bytes; shrinking wipes the bytes cut off.
  void Resize(size_t size);
  void Reserve(size_t capacity);
  // Wipes and releases the memory.
  void Clear();

  friend bool operator==(const ByteBuffer& a, const ByteBuffer& b);

 private:
  void Reallocate(size_t capacity);

  std::unique_ptr<uint8_t[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Upper-case hexadecimal digits without separators (diagnostics and tests; never for secrets).
std::string ToHex(std::span<const uint8_t> bytes);

}  // namespace quillon::ackseal

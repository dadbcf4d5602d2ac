#pragma once
// Memory that held a secret (a password, a PIN, a key, or a value derived from one) is
// zero-filled before it is reused or given back, with stores the compiler cannot drop as dead.
//
// Header only: the stand-in libraries and the cipher engine use it without linking anything.

#include <string.h>  // explicit_bzero

#include <cstddef>
#include <cstdint>
#include <ranges>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quillon {

// Zero-fills size bytes at data; nothing for a null pointer or a zero size.
inline void WipeBytes(void* data, size_t size) {
  if (data != nullptr && size != 0) explicit_bzero(data, size);
}

// Zero-fills what a value holds and keeps its size: the elements of a contiguous range (a
// string, a vector, an array, a span), else the bytes of a plain object (a key schedule, a
// struct of keys). A pointer is refused: what it points to has no size here.
template <typename T>
void Wipe(T&& value) {
  using Value = std::remove_cvref_t<T>;
  if constexpr (std::ranges::contiguous_range<Value>) {
    using Element = std::ranges::range_value_t<Value>;
    static_assert(std::is_trivially_copyable_v<Element>, "only plain elements can be wiped");
    WipeBytes(std::ranges::data(value), std::ranges::size(value) * sizeof(Element));
  } else {
    static_assert(std::is_trivially_copyable_v<Value> && !std::is_pointer_v<Value>,
                  "only plain objects and contiguous ranges can be wiped");
    WipeBytes(&value, sizeof value);
  }
}

// Wipes a string or a vector and empties it.
template <typename Container>
void WipeAndClear(Container& container) {
  Wipe(container);
  container.clear();
}

// Wipes a value when the scope ends, whichever way it ends: a string or a vector is also
// emptied, a plain object keeps its size.
template <typename T>
class WipeOnExit {
 public:
  explicit WipeOnExit(T& value) : value_(value) {}
  ~WipeOnExit() {
    if constexpr (requires(T & v) { v.clear(); }) {
      WipeAndClear(value_);
    } else {
      Wipe(value_);
    }
  }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  T& value_;
};

// Bytes that hold a secret: wiped before the memory is given back, on every way the value ends
// (destruction, assignment, Clear).
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::span<const uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
  explicit SecretBytes(std::string_view text) : bytes_(text.begin(), text.end()) {}
  explicit SecretBytes(size_t size) : bytes_(size) {}
  SecretBytes(const SecretBytes& other) : bytes_(other.bytes_) {}
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
  SecretBytes& operator=(const SecretBytes& other) {
    if (this != &other) {
      Clear();
      bytes_ = other.bytes_;
    }
    return *this;
  }
  SecretBytes& operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
      Clear();
      bytes_ = std::move(other.bytes_);
    }
    return *this;
  }
  ~SecretBytes() { Clear(); }

  void Clear() {
    WipeAndClear(bytes_);
    bytes_.shrink_to_fit();
  }

  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  std::span<const uint8_t> span() const { return bytes_; }
  std::span<uint8_t> span() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace quillon

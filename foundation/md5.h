#pragma once
// MD5 (RFC 1321): an incremental context, one-shot helpers and the lower-case hexadecimal digest
// text used by logon proofs and record hashes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quillon {

using Md5Digest = std::array<uint8_t, 16>;

// The state lives with its owner; nothing is shared between contexts.
class TMd5 {
 public:
  TMd5() { Reset(); }
  ~TMd5() { Wipe(); }
  TMd5(const TMd5&) = default;
  TMd5& operator=(const TMd5&) = default;

  void Reset();
  void Update(const void* data, size_t size);
  void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
  void Update(std::span<const uint8_t> bytes) { Update(bytes.data(), bytes.size()); }
  // Pads, returns the digest and leaves the context wiped; call Reset to hash again.
  Md5Digest Final();
  // Clears every byte of the state, for contexts that hashed key material.
  void Wipe();

 private:
  void Compress(const uint8_t* blocks, size_t count);

  uint32_t state_[4];
  uint64_t bit_count_;
  uint8_t block_[64];
  size_t fill_;
};

Md5Digest Md5Sum(std::string_view bytes);
Md5Digest Md5Sum(std::span<const uint8_t> bytes);

// Two lower-case hexadecimal characters per byte, high half first.
std::string DigestToHex(std::span<const uint8_t> digest);

// The 32-character lower-case hexadecimal MD5 of the bytes.
std::string Md5Hex(std::string_view bytes);

// Compares three digests with the values published in RFC 1321 (the empty text, "abc" and
// "1234567890" eight times). A program that finds false must not go on; this function only
// reports it.
bool Md5SelfCheck();

}  // namespace quillon

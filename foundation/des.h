#pragma once
// DES (FIPS 46) on 8-byte blocks, and CBC mode over whole blocks. Parity bits of the key are
// ignored and weak keys are not refused: stored passwords were written that way.

#include <array>
#include <cstdint>
#include <span>

namespace quillon {

class TDes {
 public:
  using Block = std::array<uint8_t, 8>;

  explicit TDes(std::span<const uint8_t, 8> key);
  // The key schedule is wiped.
  ~TDes();
  TDes(const TDes&) = delete;
  TDes& operator=(const TDes&) = delete;

  // in and out may be the same block.
  void EncryptBlock(const uint8_t* in, uint8_t* out) const;
  void DecryptBlock(const uint8_t* in, uint8_t* out) const;

  // In place; the chaining value starts at iv and is carried from block to block. Return false
  // and leave the data untouched when its size is not a multiple of 8.
  bool EncryptCbc(std::span<uint8_t> data, const Block& iv) const;
  bool DecryptCbc(std::span<uint8_t> data, const Block& iv) const;

 private:
  uint64_t Crypt(uint64_t block, bool decrypt) const;

  // Sixteen 48-bit subkeys, each as eight 6-bit groups in S-box order.
  uint8_t subkeys_[16][8];
};

}  // namespace quillon

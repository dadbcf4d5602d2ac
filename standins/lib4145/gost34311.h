#pragma once
// GOST 34.311-95, the GOST R 34.11-94 construction: a 256-bit state H, the 256-bit sum of the
// message blocks and the message length in bits. Each 32-byte block M goes through the step
// function H = psi^61(H xor psi(M xor psi^12(S))), where S is H encrypted 64 bits at a time with
// GOST 28147-89 under four keys made from H and M. The last partial block is padded with zeros;
// then the length and the sum are processed as blocks. Every 256-bit value is little-endian: the
// first byte of a block, of the start vector and of the result is its least significant byte.

#include <cstddef>
#include <cstdint>
#include <span>

#include "crypto/gost/gost28147_engine.h"

namespace quillon::lib4145 {

class Gost34311 {
 public:
  static constexpr size_t kHashSize = 32;
  static constexpr size_t kBlockSize = 32;

  // The test table and a zero start vector, ready for data.
  Gost34311() { Init(nullptr); }
  Gost34311(const Gost34311&) = delete;
  Gost34311& operator=(const Gost34311&) = delete;
  ~Gost34311();

  // False (table unchanged) unless sbox is a valid 128-byte table.
  bool SetSBox(std::span<const uint8_t> sbox) { return tables_.Load(sbox); }
  // start_vector: 32 bytes, or null for zero.
  void Init(const uint8_t* start_vector);
  void Update(const uint8_t* data, size_t length);
  // Finishes the hash; Init must come before the next Update.
  void Final(uint8_t out[kHashSize]);

 private:
  using Words = uint32_t[8];

  void AbsorbBlock(const uint8_t* block);
  void Step(const Words m);

  gost28147::SBoxTables tables_;
  Words h_ = {};
  Words sum_ = {};
  uint64_t bit_length_ = 0;
  uint8_t buffer_[kBlockSize] = {};
  size_t buffered_ = 0;
};

}  // namespace quillon::lib4145

#pragma once
// The generator of the DSTU 4145 exports: GOST 28147-89 in counter mode. The start value comes
// from the seed and the time the way ANSI X9.17 combines them (I = E(time), V = E(I xor seed));
// blocks E(V), E(V + 1), ... are the output. After every request, and after every 4 KiB within
// one, the key and the counter are replaced by further output, so that a later state does not
// give away earlier output.

#include <cstddef>
#include <cstdint>
#include <span>

#include "crypto/gost/gost28147_engine.h"

namespace quillon::lib4145 {

class Dstu4145Rng {
 public:
  static constexpr size_t kSeedSize = 8;
  static constexpr size_t kKeySize = gost28147::kKeySize;

  Dstu4145Rng() = default;
  Dstu4145Rng(const Dstu4145Rng&) = delete;
  Dstu4145Rng& operator=(const Dstu4145Rng&) = delete;
  ~Dstu4145Rng();

  // sbox: 128 bytes (one 4-bit entry per byte); false, and nothing changed, for an invalid table.
  bool Init(const uint8_t seed[kSeedSize], uint64_t time, std::span<const uint8_t> sbox,
            const uint8_t key[kKeySize]);
  bool Seeded() const { return seeded_; }
  // Fills out; false (out untouched) before Init.
  bool Generate(std::span<uint8_t> out);

 private:
  void EncryptCounter(uint8_t block[8]);
  void Rekey();

  gost28147::SBoxTables tables_;
  gost28147::Subkeys key_{};
  uint64_t counter_ = 0;
  bool seeded_ = false;
};

}  // namespace quillon::lib4145

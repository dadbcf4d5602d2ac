/*
 * Expands a 128-byte substitution table into the four round lookup tables, and reads a 32-byte key
 * as eight little-endian subkeys. The constructor loads kTestSBox, so a fresh SBoxTables can be
 * used at once.
 */
#include "crypto/gost/gost28147_engine.h"

#include "foundation/little_endian.h"

namespace quillon::gost28147 {

// clang-format off
const SBox kTestSBox = {
    4, 10, 9, 2, 13, 8, 0, 14, 6, 11, 1, 12, 7, 15, 5, 3,
    14, 11, 4, 12, 6, 13, 15, 10, 2, 3, 8, 1, 0, 7, 5, 9,
    5, 8, 1, 13, 10, 3, 4, 2, 14, 15, 12, 7, 6, 0, 9, 11,
    7, 13, 10, 1, 0, 8, 9, 15, 14, 4, 6, 12, 11, 2, 5, 3,
    6, 12, 7, 1, 5, 15, 13, 8, 4, 10, 9, 14, 0, 3, 11, 2,
    4, 11, 10, 0, 7, 2, 1, 13, 3, 6, 8, 5, 9, 12, 15, 14,
    13, 11, 4, 1, 3, 15, 5, 9, 0, 10, 14, 7, 6, 8, 2, 12,
    1, 15, 13, 0, 5, 7, 10, 4, 9, 2, 3, 14, 6, 11, 8, 12,
};
// clang-format on

bool IsValidSBox(std::span<const uint8_t> sbox) {
  if (sbox.size() != kSBoxSize) return false;
  for (uint8_t entry : sbox) {
    if (entry > 15) return false;
  }
  return true;
}

SBoxTables::SBoxTables() {
  Load(kTestSBox);
}

bool SBoxTables::Load(std::span<const uint8_t> sbox) {
  // An invalid table returns before any write, so the previous tables stay in use.
  if (!IsValidSBox(sbox)) return false;
  for (int t = 0; t < 4; ++t) {
    const uint8_t* low = &sbox[32 * t];        // row 2t acts on the low nibble
    const uint8_t* high = &sbox[32 * t + 16];  // row 2t + 1 on the high nibble
    for (uint32_t b = 0; b < 256; ++b) {
      // The high nibble of b goes through row 2t + 1 and the low nibble through row 2t; for t = 0
      // and b = 0x3A the value is high[3] << 4 | low[10].
      const uint32_t substituted = static_cast<uint32_t>(high[b >> 4] << 4 | low[b & 15])
                                   << (8 * t);
      // Rotating each entry here lets F XOR four entries instead of substituting and then
      // rotating; for t = 1 the byte sits in bits 8..15 and ends in bits 19..26.
      t_[t][b] = substituted << 11 | substituted >> 21;
    }
  }
  return true;
}

Subkeys LoadKey(const uint8_t* key) {
  Subkeys k;
  for (size_t i = 0; i < k.size(); ++i) k[i] = LoadLe32(key + 4 * i);
  return k;
}

}  // namespace quillon::gost28147

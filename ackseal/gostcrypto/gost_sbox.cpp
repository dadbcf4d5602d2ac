/*
 * Converts substitution tables between the 128-byte form and the packed 64-byte form, and provides
 * the default table in both forms.
 */
#include "ackseal/gostcrypto/gost_sbox.h"

#include "crypto/gost/gost28147_engine.h"

namespace quillon::ackseal {

ByteBuffer DefaultSBox() {
  return ByteBuffer(gost28147::kTestSBox);
}

ByteBuffer DefaultPackedSBox() {
  return PackSBox(gost28147::kTestSBox);
}

ByteBuffer ExpandSBox(std::span<const uint8_t> packed) {
  if (packed.size() != kPackedSBoxSize) return {};
  ByteBuffer sbox(kSBoxSize);
  for (size_t i = 0; i < kPackedSBoxSize; ++i) {
    // High nibble first: packed byte 0x4A gives entries 4 and 10.
    sbox[2 * i] = packed[i] >> 4;
    sbox[2 * i + 1] = packed[i] & 15;
  }
  return sbox;
}

ByteBuffer PackSBox(std::span<const uint8_t> sbox) {
  // Validation rejects entries above 15, which would not fit in a nibble.
  if (!gost28147::IsValidSBox(sbox)) return {};
  ByteBuffer packed(kPackedSBoxSize);
  for (size_t i = 0; i < kPackedSBoxSize; ++i) {
    packed[i] = static_cast<uint8_t>(sbox[2 * i] << 4 | sbox[2 * i + 1]);
  }
  return packed;
}

}  // namespace quillon::ackseal

/*
 * Computes an MD4 digest in one call. Md4Sum pads a copy of the whole input and runs Compress over
 * each 64-byte block, and both wipe their working copies afterwards.
 */
#include "md4.h"

#include "foundation/secret.h"

#include <cstring>
#include <vector>

namespace quillon::ackseal {
namespace {

inline uint32_t Rotl(uint32_t x, int s) {
  // Shift counts come only from the tables below, all between 3 and 19, so neither shift is by 0
  // or 32.
  return (x << s) | (x >> (32 - s));
}
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) {
  return (x & y) | (~x & z);
}
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) {
  return (x & y) | (x & z) | (y & z);
}
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) {
  return x ^ y ^ z;
}

void Compress(uint32_t state[4], const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    // Message words are read little-endian, four bytes each.
    x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 |
           uint32_t(block[4 * i + 2]) << 16 | uint32_t(block[4 * i + 3]) << 24;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  static constexpr int kShift1[4] = {3, 7, 11, 19};
  for (int i = 0; i < 16; ++i) {
    const uint32_t t = Rotl(a + F(b, c, d) + x[i], kShift1[i % 4]);
    // The register names rotate instead of the values; after 16 steps, a multiple of four, each
    // name holds its own register again.
    a = d, d = c, c = b, b = t;
  }
  static constexpr int kShift2[4] = {3, 5, 9, 13};
  static constexpr int kOrder2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  for (int i = 0; i < 16; ++i) {
    const uint32_t t = Rotl(a + G(b, c, d) + x[kOrder2[i]] + 0x5A827999u, kShift2[i % 4]);
    a = d, d = c, c = b, b = t;
  }
  static constexpr int kShift3[4] = {3, 9, 11, 15};
  static constexpr int kOrder3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  for (int i = 0; i < 16; ++i) {
    const uint32_t t = Rotl(a + H(b, c, d) + x[kOrder3[i]] + 0x6ED9EBA1u, kShift3[i % 4]);
    a = d, d = c, c = b, b = t;
  }
  state[0] += a, state[1] += b, state[2] += c, state[3] += d;
  Wipe(x);
}

}  // namespace

Md4Digest Md4Sum(std::span<const uint8_t> bytes) {
  uint32_t state[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
  // Message, 0x80, zeros to 56 mod 64, then the bit count little-endian.
  std::vector<uint8_t> padded(bytes.begin(), bytes.end());
  padded.push_back(0x80);
  while (padded.size() % 64 != 56) padded.push_back(0);
  const uint64_t bits = uint64_t(bytes.size()) * 8;
  for (int i = 0; i < 8; ++i) padded.push_back(uint8_t(bits >> (8 * i)));
  for (size_t offset = 0; offset < padded.size(); offset += 64) Compress(state, &padded[offset]);
  WipeAndClear(padded);
  Md4Digest digest;
  for (int i = 0; i < 4; ++i) {
    // Each state word is written out little-endian.
    for (int j = 0; j < 4; ++j) digest[size_t(4 * i + j)] = uint8_t(state[i] >> (8 * j));
  }
  return digest;
}

}  // namespace quillon::ackseal

#pragma once
// The GOST 28147-89 block engine shared by the plug-in's cipher classes and the GOST 34.311 hash
// of the curve and hash library.
//
// A 64-bit block is two 32-bit halves, N1 from its first four bytes and N2 from the next four,
// both little-endian. A key is eight 32-bit subkeys K0..K7, K0 from its first four bytes. The
// 8 x 16 substitution table (one 4-bit entry per byte, row k = substitution block k, block 1 acting
// on the lowest four bits) is expanded into four 256-entry tables of 32-bit words that already hold
// each substituted byte in its place, rotated left by 11 bits: a round is then four lookups.
// The block functions are inline because the hash runs four encryptions per 32-byte block.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quillon::gost28147 {

inline constexpr size_t kBlockSize = 8;
inline constexpr size_t kKeySize = 32;
inline constexpr size_t kSBoxSize = 128;

using SBox = std::array<uint8_t, kSBoxSize>;
using Subkeys = std::array<uint32_t, 8>;

// The substitution table of the GOST R 34.11-94 test parameter set (1.2.643.2.2.30.0), the
// default table of the plug-in's hash and ciphers.
extern const SBox kTestSBox;

// True when sbox is 128 bytes with every entry in 0..15.
bool IsValidSBox(std::span<const uint8_t> sbox);

class SBoxTables {
 public:
  // The test table.
  SBoxTables();

  // False (tables unchanged) unless IsValidSBox(sbox).
  bool Load(std::span<const uint8_t> sbox);

  // Substitution and rotation of one round input.
  uint32_t F(uint32_t x) const {
    return t_[0][x & 0xFF] ^ t_[1][(x >> 8) & 0xFF] ^ t_[2][(x >> 16) & 0xFF] ^ t_[3][x >> 24];
  }

 private:
  uint32_t t_[4][256];
};

// The subkeys of a 32-byte key.
Subkeys LoadKey(const uint8_t* key);

// Two rounds with the halves alternating roles, so that no swap is ever stored: after an even
// number of rounds (a, b) is (N1, N2) again.
inline void RoundPair(const SBoxTables& s, uint32_t& a, uint32_t& b, uint32_t ka, uint32_t kb) {
  b ^= s.F(a + ka);
  a ^= s.F(b + kb);
}

// 32 rounds: K0..K7 three times, then K7..K0; the last round leaves N1 and puts its result into N2.
inline void EncryptBlock(const SBoxTables& s, const Subkeys& k, uint32_t& n1, uint32_t& n2) {
  uint32_t a = n1, b = n2;
  for (int i = 0; i < 3; ++i) {
    RoundPair(s, a, b, k[0], k[1]);
    RoundPair(s, a, b, k[2], k[3]);
    RoundPair(s, a, b, k[4], k[5]);
    RoundPair(s, a, b, k[6], k[7]);
  }
  RoundPair(s, a, b, k[7], k[6]);
  RoundPair(s, a, b, k[5], k[4]);
  RoundPair(s, a, b, k[3], k[2]);
  RoundPair(s, a, b, k[1], k[0]);
  n1 = b;
  n2 = a;
}

// Four independent encryptions, each under its own key, interleaved round by round so that their
// table lookups overlap: the GOST 34.311 step encrypts the four parts of its state this way.
inline void EncryptBlocks4(const SBoxTables& s, const Subkeys (&k)[4], uint32_t (&n1)[4],
                           uint32_t (&n2)[4]) {
  uint32_t a0 = n1[0], a1 = n1[1], a2 = n1[2], a3 = n1[3];
  uint32_t b0 = n2[0], b1 = n2[1], b2 = n2[2], b3 = n2[3];
  auto pair = [&](int i, int j) {
    b0 ^= s.F(a0 + k[0][i]);
    b1 ^= s.F(a1 + k[1][i]);
    b2 ^= s.F(a2 + k[2][i]);
    b3 ^= s.F(a3 + k[3][i]);
    a0 ^= s.F(b0 + k[0][j]);
    a1 ^= s.F(b1 + k[1][j]);
    a2 ^= s.F(b2 + k[2][j]);
    a3 ^= s.F(b3 + k[3][j]);
  };
  for (int r = 0; r < 3; ++r) {
    pair(0, 1);
    pair(2, 3);
    pair(4, 5);
    pair(6, 7);
  }
  pair(7, 6);
  pair(5, 4);
  pair(3, 2);
  pair(1, 0);
  n1[0] = b0, n1[1] = b1, n1[2] = b2, n1[3] = b3;
  n2[0] = a0, n2[1] = a1, n2[2] = a2, n2[3] = a3;
}

// 32 rounds: K0..K7 once, then K7..K0 three times.
inline void DecryptBlock(const SBoxTables& s, const Subkeys& k, uint32_t& n1, uint32_t& n2) {
  uint32_t a = n1, b = n2;
  RoundPair(s, a, b, k[0], k[1]);
  RoundPair(s, a, b, k[2], k[3]);
  RoundPair(s, a, b, k[4], k[5]);
  RoundPair(s, a, b, k[6], k[7]);
  for (int i = 0; i < 3; ++i) {
    RoundPair(s, a, b, k[7], k[6]);
    RoundPair(s, a, b, k[5], k[4]);
    RoundPair(s, a, b, k[3], k[2]);
    RoundPair(s, a, b, k[1], k[0]);
  }
  n1 = b;
  n2 = a;
}

// The 16 rounds of the MAC (K0..K7 twice), all of them ordinary rounds.
inline void MacRounds(const SBoxTables& s, const Subkeys& k, uint32_t& n1, uint32_t& n2) {
  uint32_t a = n1, b = n2;
  for (int i = 0; i < 2; ++i) {
    RoundPair(s, a, b, k[0], k[1]);
    RoundPair(s, a, b, k[2], k[3]);
    RoundPair(s, a, b, k[4], k[5]);
    RoundPair(s, a, b, k[6], k[7]);
  }
  n1 = a;
  n2 = b;
}

}  // namespace quillon::gost28147

/*
 * Implements single DES with permutation and S-box tables built at compile time. The constructor
 * derives sixteen rounds of eight 6-bit subkeys from the key through PC-1, per-round rotations and
 * PC-2. Crypt applies the initial permutation, sixteen Feistel rounds using combined S-box and P
 * tables, and the final permutation. Decryption runs the same rounds with the subkeys in reverse
 * order. The block and CBC methods load and store big-endian 64-bit words around Crypt, and key
 * material is wiped in the constructor and the destructor.
 */
#include "foundation/des.h"

#include "foundation/secret.h"

namespace quillon {

namespace {

// The tables of FIPS 46. Bit 1 is the most significant bit of its word.
constexpr uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,  //
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,  //
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,  //
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

constexpr uint8_t kPermutationP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                       26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                       3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

constexpr uint8_t kPermutedChoice1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                          10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                          63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                          14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr uint8_t kPermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// These are the left rotations of C and D for each round. They add up to 28, so after round 16
// each half is back where PC-1 left it.
constexpr uint8_t kKeyShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// S-box j, row r (outer bits), column c (inner four bits): kSBoxes[j][16 * r + c].
constexpr uint8_t kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11}};

// Bit i (1-based, most significant first) of an n-bit value.
constexpr uint64_t Bit(uint64_t value, int n, int i) {
  // For i = 1 this gives the top bit of the n-bit value, and for i = n the lowest bit.
  return (value >> (n - i)) & 1;
}

// Output bit i of an out_bits-wide result is input bit table[i - 1] of an in_bits-wide value.
constexpr uint64_t Permute(uint64_t value, const uint8_t* table, int out_bits, int in_bits) {
  uint64_t out = 0;
  // Bits are appended from the top, so table[0] picks the result's most significant bit. With PC-1
  // and 56 output bits, the parity bits 8, 16, ... 64 are never picked.
  for (int i = 0; i < out_bits; ++i) out = (out << 1) | Bit(value, in_bits, table[i]);
  return out;
}

// A 64-bit permutation as eight tables, one per input byte, so a block needs eight lookups.
using ByteTables = std::array<std::array<uint64_t, 256>, 8>;

constexpr ByteTables BuildByteTables(const uint8_t* table) {
  ByteTables t{};
  for (int byte = 0; byte < 8; ++byte)
    for (uint64_t v = 0; v < 256; ++v) t[byte][v] = Permute(v << (56 - 8 * byte), table, 64, 64);
  return t;
}

constexpr std::array<uint8_t, 64> Inverse(const uint8_t* table) {
  std::array<uint8_t, 64> inverse{};
  // table[i] = j means output bit i+1 comes from input bit j, so the inverse sends bit j back to
  // position i+1. For example, IP's entry 58 at i = 0 gives inverse[57] = 1.
  for (int i = 0; i < 64; ++i) inverse[table[i] - 1] = static_cast<uint8_t>(i + 1);
  return inverse;
}

constexpr auto kFinalPermutation = Inverse(kInitialPermutation);
constexpr ByteTables kIpTables = BuildByteTables(kInitialPermutation);
constexpr ByteTables kFpTables = BuildByteTables(kFinalPermutation.data());

// S-box j followed by P, for each 6-bit input: the round function is the OR of eight lookups.
constexpr std::array<std::array<uint32_t, 64>, 8> BuildSpTables() {
  std::array<std::array<uint32_t, 64>, 8> sp{};
  for (int j = 0; j < 8; ++j) {
    for (int v = 0; v < 64; ++v) {
      // The outer bits of a 6-bit group (value bits 5 and 0) form the row, and the middle four
      // bits form the column. For v = 0b100001, the row is 3 and the column is 0.
      int row = ((v >> 4) & 2) | (v & 1);
      int column = (v >> 1) & 15;
      // S-box j's four output bits are bits 4j+1 to 4j+4 of the 32-bit S output, so the value is
      // shifted there before P. Each entry is then the permuted contribution of one box, and the
      // contributions of different boxes never overlap, which is why RoundFunction can OR them.
      uint64_t s = static_cast<uint64_t>(kSBoxes[j][16 * row + column]) << (28 - 4 * j);
      sp[j][v] = static_cast<uint32_t>(Permute(s, kPermutationP, 32, 32));
    }
  }
  return sp;
}

constexpr auto kSpTables = BuildSpTables();

uint64_t PermuteBlock(const ByteTables& t, uint64_t block) {
  uint64_t out = 0;
  // Byte 0 is the most significant byte of block, matching how BuildByteTables placed it.
  for (int byte = 0; byte < 8; ++byte) out |= t[byte][(block >> (56 - 8 * byte)) & 0xFF];
  return out;
}

inline uint32_t Rotr(uint32_t x, int n) {
  // This is only called with n = 1 here; n must lie in 1 to 31 for both shifts to be defined.
  return (x >> n) | (x << (32 - n));
}
inline uint32_t Rotl(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

// E expansion, XOR with the subkey, S-boxes and P. Group j of E(r) is bits 4j .. 4j+5 of r,
// numbered from 1 with bit 0 standing for bit 32.
inline uint32_t RoundFunction(uint32_t r, const uint8_t* k) {
  const auto& sp = kSpTables;
  // Rotating right by 1 puts bit 32 at the top, so x >> 26 yields E's first group: bits 32 and 1
  // to 5 of r. Each later group starts four bits further on. The last group (bits 28 to 32, then
  // 1) is the low six bits of r rotated left by one.
  uint32_t x = Rotr(r, 1);
  return sp[0][((x >> 26) ^ k[0]) & 0x3F] | sp[1][((x >> 22) ^ k[1]) & 0x3F] |
         sp[2][((x >> 18) ^ k[2]) & 0x3F] | sp[3][((x >> 14) ^ k[3]) & 0x3F] |
         sp[4][((x >> 10) ^ k[4]) & 0x3F] | sp[5][((x >> 6) ^ k[5]) & 0x3F] |
         sp[6][((x >> 2) ^ k[6]) & 0x3F] | sp[7][(Rotl(r, 1) ^ k[7]) & 0x3F];
}

uint64_t LoadBe64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

void StoreBe64(uint8_t* p, uint64_t v) {
  for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<uint8_t>(v);
}

}  // namespace

TDes::TDes(std::span<const uint8_t, 8> key) {
  uint64_t cd = Permute(LoadBe64(key.data()), kPermutedChoice1, 56, 64);
  // PC-1 yields 56 bits: the upper 28 are C and the lower 28 are D, and each half is rotated
  // within its own 28 bits.
  uint32_t c = static_cast<uint32_t>(cd >> 28) & 0x0FFFFFFF;
  uint32_t d = static_cast<uint32_t>(cd) & 0x0FFFFFFF;
  for (int round = 0; round < 16; ++round) {
    int s = kKeyShifts[round];
    c = ((c << s) | (c >> (28 - s))) & 0x0FFFFFFF;
    d = ((d << s) | (d >> (28 - s))) & 0x0FFFFFFF;
    uint64_t subkey = Permute((static_cast<uint64_t>(c) << 28) | d, kPermutedChoice2, 48, 56);
    // PC-2's 48 bits split into eight 6-bit groups, taken from the top, one for each S-box. They
    // match k[0] to k[7] in RoundFunction.
    for (int j = 0; j < 8; ++j) subkeys_[round][j] = (subkey >> (42 - 6 * j)) & 0x3F;
  }
  // These temporaries hold key bits, so they are wiped before returning; the subkeys are wiped in
  // the destructor.
  Wipe(cd);
  Wipe(c);
  Wipe(d);
}

TDes::~TDes() {
  Wipe(subkeys_);
}

uint64_t TDes::Crypt(uint64_t block, bool decrypt) const {
  uint64_t x = PermuteBlock(kIpTables, block);
  uint32_t l = static_cast<uint32_t>(x >> 32);
  uint32_t r = static_cast<uint32_t>(x);
  for (int round = 0; round < 16; ++round) {
    // Decryption is the same network run with the subkeys from last to first.
    uint32_t next = l ^ RoundFunction(r, subkeys_[decrypt ? 15 - round : round]);
    l = r;
    r = next;
  }
  // The halves are swapped before the final permutation, undoing the swap made in the sixteenth
  // round.
  return PermuteBlock(kFpTables, (static_cast<uint64_t>(r) << 32) | l);
}

void TDes::EncryptBlock(const uint8_t* in, uint8_t* out) const {
  // Bytes are read big-endian, so in[0] holds the block's bits 1 to 8.
  StoreBe64(out, Crypt(LoadBe64(in), false));
}

void TDes::DecryptBlock(const uint8_t* in, uint8_t* out) const {
  StoreBe64(out, Crypt(LoadBe64(in), true));
}

bool TDes::EncryptCbc(std::span<uint8_t> data, const Block& iv) const {
  // Only whole 8-byte blocks are handled. Any other size changes nothing and returns false, while
  // empty data returns true unchanged.
  if (data.size() % 8 != 0) return false;
  uint64_t chain = LoadBe64(iv.data());
  for (size_t i = 0; i < data.size(); i += 8) {
    // Each plaintext block is XORed with the previous ciphertext (the IV for the first block)
    // before it is encrypted, and the result becomes the next chain value.
    chain = Crypt(LoadBe64(&data[i]) ^ chain, false);
    StoreBe64(&data[i], chain);
  }
  return true;
}

bool TDes::DecryptCbc(std::span<uint8_t> data, const Block& iv) const {
  if (data.size() % 8 != 0) return false;
  uint64_t chain = LoadBe64(iv.data());
  for (size_t i = 0; i < data.size(); i += 8) {
    // The ciphertext is saved before the block is overwritten in place, because it is the chain
    // value for the next block.
    uint64_t cipher = LoadBe64(&data[i]);
    StoreBe64(&data[i], Crypt(cipher, true) ^ chain);
    chain = cipher;
  }
  return true;
}

}  // namespace quillon

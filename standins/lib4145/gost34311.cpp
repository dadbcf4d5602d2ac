#include "standins/lib4145/gost34311.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/little_endian.h"
#include "foundation/secret.h"

namespace quillon::lib4145 {

namespace gost = gost28147;

namespace {

// The constant C3 of the key schedule, as little-endian 32-bit words (C2 and C4 are zero).
constexpr uint32_t kC3[8] = {0xFF00FF00, 0xFF00FF00, 0x00FF00FF, 0x00FF00FF,
                             0x00FFFF00, 0xFF0000FF, 0x000000FF, 0xFF00FFFF};

// A(Y) for Y = y4|y3|y2|y1 (64-bit parts, y1 lowest): (y1 xor y2)|y4|y3|y2.
inline void TransformA(uint32_t y[8]) {
  const uint32_t lo = y[0] ^ y[2], hi = y[1] ^ y[3];
  y[0] = y[2];
  y[1] = y[3];
  y[2] = y[4];
  y[3] = y[5];
  y[4] = y[6];
  y[5] = y[7];
  y[6] = lo;
  y[7] = hi;
}

// A(A(Y)) = (y2 xor y3)|(y1 xor y2)|y4|y3.
inline void TransformAA(uint32_t y[8]) {
  const uint32_t y1lo = y[0], y1hi = y[1], y2lo = y[2], y2hi = y[3];
  y[0] = y[4];
  y[1] = y[5];
  y[2] = y[6];
  y[3] = y[7];
  y[4] = y1lo ^ y2lo;
  y[5] = y1hi ^ y2hi;
  y[6] = y2lo ^ y[0];
  y[7] = y2hi ^ y[1];
}

// The key P(U xor V): byte i + 4k of the key is byte 8i + k of W (bytes counted from the least
// significant). Read W as four rows of eight bytes (its 64-bit parts): subkey k is column k,
// which makes P a byte transpose.
inline gost::Subkeys MakeKey(const uint32_t u[8], const uint32_t v[8]) {
  gost::Subkeys key;
#if defined(__SSE2__)
  const __m128i low = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)));
  const __m128i high = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + 4)),
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + 4)));
  // Rows 0 and 1 interleaved byte by byte, the same for rows 2 and 3, then the pairs interleaved.
  const __m128i rows01 = _mm_unpacklo_epi8(low, _mm_srli_si128(low, 8));
  const __m128i rows23 = _mm_unpacklo_epi8(high, _mm_srli_si128(high, 8));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(key.data()), _mm_unpacklo_epi16(rows01, rows23));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(key.data() + 4), _mm_unpackhi_epi16(rows01, rows23));
#else
  uint32_t w[8];
  for (int i = 0; i < 8; ++i) w[i] = u[i] ^ v[i];
  for (int k = 0; k < 8; ++k) {
    const int word = k >> 2, shift = 8 * (k & 3);
    key[k] = (w[word] >> shift & 0xFF) | (w[word + 2] >> shift & 0xFF) << 8 |
             (w[word + 4] >> shift & 0xFF) << 16 | (w[word + 6] >> shift & 0xFF) << 24;
  }
#endif
  return key;
}

// psi^(4 * groups) of the 256-bit value q[0..3] (64-bit parts, lowest first), which becomes
// q[groups..groups + 3]; q has room for 4 + groups parts.
//
// psi shifts its argument down by a 16-bit word and puts y1^y2^y3^y4^y13^y16 on top, so psi^n(Y)
// is words n..n+15 of the sequence z that continues Y by z[t] = z[t-16]^z[t-15]^z[t-14]^z[t-13]^
// z[t-4]^z[t-1]. Four words at a time: all terms but z[t-1] come from earlier parts, and the chain
// through z[t-1] is a prefix XOR across the four words plus the last word of the previous part.
inline void ExtendPsi(uint64_t* q, int groups) {
  for (int j = 4; j < 4 + groups; ++j) {
    const uint64_t a = q[j - 4], b = q[j - 3], previous = q[j - 1];
    uint64_t w = a ^ (a >> 16 | b << 48) ^ (a >> 32 | b << 32) ^ (a >> 48 | b << 16) ^ previous;
    w ^= w << 16;
    w ^= w << 32;
    q[j] = w ^ (previous >> 48) * 0x0001000100010001u;
  }
}

}  // namespace

Gost34311::~Gost34311() {
  Wipe(h_);
  Wipe(sum_);
  Wipe(buffer_);
}

void Gost34311::Init(const uint8_t* start_vector) {
  for (int i = 0; i < 8; ++i) h_[i] = start_vector ? LoadLe32(start_vector + 4 * i) : 0;
  std::memset(sum_, 0, sizeof sum_);
  bit_length_ = 0;
  Wipe(buffer_);
  buffered_ = 0;
}

void Gost34311::Step(const Words m) {
  // Everything derived from H and M, wiped in one go at the end.
  struct Scratch {
    uint32_t u[8], v[8];
    gost::Subkeys keys[4];
    uint32_t n1[4], n2[4];
    uint64_t q[7], x[4], r[20];
  } t;

  // The four keys, then the encryption of the four 64-bit parts of H, each under its own key.
  std::memcpy(t.u, h_, sizeof t.u);
  std::memcpy(t.v, m, sizeof t.v);
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      TransformA(t.u);
      if (part == 2) {
        for (int i = 0; i < 8; ++i) t.u[i] ^= kC3[i];
      }
      TransformAA(t.v);
    }
    t.keys[part] = MakeKey(t.u, t.v);
  }
  for (int i = 0; i < 4; ++i) {
    t.n1[i] = h_[2 * i];
    t.n2[i] = h_[2 * i + 1];
  }
  gost::EncryptBlocks4(tables_, t.keys, t.n1, t.n2);

  // The mixing H = psi^61(H xor psi(M xor psi^12(S))), on 64-bit parts, lowest first.
  for (int i = 0; i < 4; ++i) t.q[i] = t.n1[i] | uint64_t{t.n2[i]} << 32;
  ExtendPsi(t.q, 3);
  for (int i = 0; i < 4; ++i) t.x[i] = t.q[3 + i] ^ (m[2 * i] | uint64_t{m[2 * i + 1]} << 32);
  // One psi by itself: down by a word, with y1^y2^y3^y4^y13^y16 on top.
  const uint64_t top =
      (t.x[0] ^ t.x[0] >> 16 ^ t.x[0] >> 32 ^ t.x[0] >> 48 ^ t.x[3] ^ t.x[3] >> 48) & 0xFFFF;
  for (int i = 0; i < 4; ++i) {
    const uint64_t next = i < 3 ? t.x[i + 1] : top;
    t.r[i] = (t.x[i] >> 16 | next << 48) ^ (h_[2 * i] | uint64_t{h_[2 * i + 1]} << 32);
  }
  ExtendPsi(t.r, 16);
  // psi^61 starts at word 61, the second word of part 15.
  for (int i = 0; i < 4; ++i) {
    const uint64_t part = t.r[15 + i] >> 16 | t.r[16 + i] << 48;
    h_[2 * i] = static_cast<uint32_t>(part);
    h_[2 * i + 1] = static_cast<uint32_t>(part >> 32);
  }
  Wipe(t);
}

void Gost34311::AbsorbBlock(const uint8_t* block) {
  Words m;
  uint64_t carry = 0;
  for (int i = 0; i < 8; ++i) {
    m[i] = LoadLe32(block + 4 * i);
    carry += static_cast<uint64_t>(sum_[i]) + m[i];
    sum_[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  Step(m);
}

void Gost34311::Update(const uint8_t* data, size_t length) {
  if (length == 0) return;
  bit_length_ += static_cast<uint64_t>(length) * 8;
  if (buffered_ > 0) {
    const size_t take = std::min(length, kBlockSize - buffered_);
    std::memcpy(buffer_ + buffered_, data, take);
    buffered_ += take;
    data += take;
    length -= take;
    if (buffered_ < kBlockSize) return;
    AbsorbBlock(buffer_);
    buffered_ = 0;
  }
  for (; length >= kBlockSize; data += kBlockSize, length -= kBlockSize) AbsorbBlock(data);
  if (length > 0) {
    std::memcpy(buffer_, data, length);
    buffered_ = length;
  }
}

void Gost34311::Final(uint8_t out[kHashSize]) {
  if (buffered_ > 0) {
    std::memset(buffer_ + buffered_, 0, kBlockSize - buffered_);
    AbsorbBlock(buffer_);
    buffered_ = 0;
  }
  const Words length = {static_cast<uint32_t>(bit_length_),
                        static_cast<uint32_t>(bit_length_ >> 32)};
  Step(length);
  Step(sum_);
  for (int i = 0; i < 8; ++i) StoreLe32(out + 4 * i, h_[i]);
}

}  // namespace quillon::lib4145

/*
 * Multiplies and squares binary polynomials without carries: n-word operands give 2n-word results,
 * with words least significant first. A portable version uses a 4-bit table window; a hardware
 * version uses PCLMULQDQ and runs column by column. BestClMulKernels picks the hardware pair only
 * on x86 builds, only when the CPU reports pclmul and sse4.1, and only when the variable named by
 * kPortableKernelsVariable is unset.
 */
#include "gf2m_clmul.h"

#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define LIB4145_HAVE_PCLMUL 1
#endif

namespace quillon::lib4145 {
namespace {

// 64 x 64 -> 128 bits with a 4-bit window over b. The table is built from the low 61 bits of a so
// that every entry fits one word; the three top bits of a are added with masks afterwards.
inline void ClMul64(uint64_t a, uint64_t b, uint64_t& lo, uint64_t& hi) {
  // Keeping 61 bits lets a8 = a1 << 3 fit in one word without losing bits.
  const uint64_t a1 = a & 0x1FFFFFFFFFFFFFFFull;
  const uint64_t a2 = a1 << 1;
  const uint64_t a4 = a1 << 2;
  const uint64_t a8 = a1 << 3;
  const uint64_t table[16] = {
      0,  a1,      a2,      a2 ^ a1,      a4,      a4 ^ a1,      a4 ^ a2,      a4 ^ a2 ^ a1,
      a8, a8 ^ a1, a8 ^ a2, a8 ^ a2 ^ a1, a8 ^ a4, a8 ^ a4 ^ a1, a8 ^ a4 ^ a2, a8 ^ a4 ^ a2 ^ a1};
  unsigned __int128 r = 0;
  // Walks b's sixteen nibbles from the top, shifting the 128-bit accumulator by 4 each time. For
  // example, nibble 5 selects a4 ^ a1, which is a times (x^2 + 1).
  for (int shift = 60; shift >= 0; shift -= 4) {
    r = (r << 4) ^ table[(b >> shift) & 15];
  }
  for (int bit = 61; bit < 64; ++bit) {
    // The mask is all ones when bit `bit` of a is set, so b << bit is added only for the set top
    // bits.
    const uint64_t mask = 0 - ((a >> bit) & 1);
    r ^= static_cast<unsigned __int128>(b & mask) << bit;
  }
  lo = static_cast<uint64_t>(r);
  hi = static_cast<uint64_t>(r >> 64);
}

void PortableMul(uint64_t* r, const uint64_t* a, const uint64_t* b, int n) {
  // r must hold 2n words. It starts at zero because partial products are XORed in.
  for (int i = 0; i < 2 * n; ++i) r[i] = 0;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      uint64_t lo, hi;
      ClMul64(a[i], b[j], lo, hi);
      // The product of words i and j has weight i + j words; its high half goes one word up.
      r[i + j] ^= lo;
      r[i + j + 1] ^= hi;
    }
  }
}

// Squaring spreads the bits: bit i moves to bit 2i.
inline uint64_t Spread32(uint32_t x) {
  uint64_t v = x;
  // Each step moves the halves of every group apart. For x = 0b11 the result is 0b101.
  v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
  v = (v | (v << 8)) & 0x00FF00FF00FF00FFull;
  v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0Full;
  v = (v | (v << 2)) & 0x3333333333333333ull;
  v = (v | (v << 1)) & 0x5555555555555555ull;
  return v;
}

// A square over GF(2) has no cross terms, so each input word spreads into two output words; a[i] =
// 3 gives r[2i] = 5.
void PortableSqr(uint64_t* r, const uint64_t* a, int n) {
  for (int i = 0; i < n; ++i) {
    r[2 * i] = Spread32(static_cast<uint32_t>(a[i]));
    r[2 * i + 1] = Spread32(static_cast<uint32_t>(a[i] >> 32));
  }
}

#ifdef LIB4145_HAVE_PCLMUL

__attribute__((target("pclmul,sse4.1"))) void HardwareMul(uint64_t* r, const uint64_t* a,
                                                          const uint64_t* b, int n) {
  // Column-wise: all products a[i] * b[j] with i + j = k land in words k and k + 1.
  __m128i carry = _mm_setzero_si128();
  for (int k = 0; k < 2 * n - 1; ++k) {
    __m128i sum = carry;
    // Limits i so that both i and k - i fall in [0, n). For n = 3 and k = 3, i runs from 1 to 2.
    const int i_start = k < n ? 0 : k - n + 1;
    const int i_end = k < n ? k : n - 1;
    for (int i = i_start; i <= i_end; ++i) {
      const __m128i x = _mm_cvtsi64_si128(static_cast<long long>(a[i]));
      const __m128i y = _mm_cvtsi64_si128(static_cast<long long>(b[k - i]));
      sum = _mm_xor_si128(sum, _mm_clmulepi64_si128(x, y, 0x00));
    }
    r[k] = static_cast<uint64_t>(_mm_cvtsi128_si64(sum));
    // The high 64 bits of this column's sum carry into the next column.
    carry = _mm_srli_si128(sum, 8);
  }
  // The top word is the carry out of the last column, 2n - 2.
  r[2 * n - 1] = static_cast<uint64_t>(_mm_cvtsi128_si64(carry));
}

__attribute__((target("pclmul,sse4.1"))) void HardwareSqr(uint64_t* r, const uint64_t* a, int n) {
  for (int i = 0; i < n; ++i) {
    const __m128i x = _mm_cvtsi64_si128(static_cast<long long>(a[i]));
    const __m128i s = _mm_clmulepi64_si128(x, x, 0x00);
    r[2 * i] = static_cast<uint64_t>(_mm_cvtsi128_si64(s));
    // _mm_extract_epi64 is why SSE4.1 is required next to PCLMUL.
    r[2 * i + 1] = static_cast<uint64_t>(_mm_extract_epi64(s, 1));
  }
}

#endif

}  // namespace

ClMulKernels PortableClMulKernels() {
  return {&PortableMul, &PortableSqr};
}

ClMulKernels BestClMulKernels() {
#ifdef LIB4145_HAVE_PCLMUL
  // __builtin_cpu_init has to run before __builtin_cpu_supports gives valid answers.
  __builtin_cpu_init();
  // Setting the variable to any value, including an empty one, forces the portable kernels.
  if (std::getenv(kPortableKernelsVariable) == nullptr && __builtin_cpu_supports("pclmul") &&
      __builtin_cpu_supports("sse4.1")) {
    return {&HardwareMul, &HardwareSqr};
  }
#endif
  return PortableClMulKernels();
}

}  // namespace quillon::lib4145

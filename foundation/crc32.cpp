#include "foundation/crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quillon {

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320;

// Slicing-by-8: table 0 is the classic byte table (entry i is i shifted right eight times, XORed
// with the polynomial whenever a 1 bit falls out); table k advances table k-1 by one zero byte.
// Built by the compiler, so it exists before any use and is shared read-only by all threads.
constexpr std::array<std::array<uint32_t, 256>, 8> BuildTables() {
  std::array<std::array<uint32_t, 256>, 8> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
    t[0][i] = c;
  }
  for (int k = 1; k < 8; ++k)
    for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr auto kTables = BuildTables();

uint32_t UpdateTables(uint32_t reg, const uint8_t* p, size_t n) {
  const auto& t = kTables;
  while (n > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0) {
    reg = t[0][(reg ^ *p++) & 0xFF] ^ (reg >> 8);
    --n;
  }
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; n >= 8; n -= 8, p += 8) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= reg;
    reg = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
          t[3][hi & 0xFF] ^ t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
  }
#endif
  while (n > 0) {
    reg = t[0][(reg ^ *p++) & 0xFF] ^ (reg >> 8);
    --n;
  }
  return reg;
}

#if defined(__x86_64__)

// Folding with carry-less multiplication (the method of Intel's "Fast CRC Computation for Generic
// Polynomials Using PCLMULQDQ") in the bit-reflected domain of this polynomial: 128-bit lanes are
// multiplied by x^k mod P for their distance to the data ahead and added to it, four lanes at a
// time, then one; the last 128 bits are reduced to 64, to 32, and by Barrett reduction with P.
// The constants are those x^k mod P, bit-reflected as the method requires.
constexpr long long kFold4Lo = 0x154442bd4, kFold4Hi = 0x1c6e41596;
constexpr long long kFold1Lo = 0x1751997d0, kFold1Hi = 0x0ccaa009e;
constexpr long long kFold64 = 0x163cd6124;
constexpr long long kPolynomial33 = 0x1db710641, kBarrettMu = 0x1f7011641;

__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k, __m128i data) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), data);
}

// n is at least 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) uint32_t UpdateFolding(uint32_t reg, const uint8_t* p,
                                                                size_t n) {
  const auto load = [](const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  const __m128i fold4 = _mm_set_epi64x(kFold4Hi, kFold4Lo);
  const __m128i fold1 = _mm_set_epi64x(kFold1Hi, kFold1Lo);
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);

  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
  __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
  for (p += 64, n -= 64; n >= 64; p += 64, n -= 64) {
    x1 = Fold(x1, fold4, load(p));
    x2 = Fold(x2, fold4, load(p + 16));
    x3 = Fold(x3, fold4, load(p + 32));
    x4 = Fold(x4, fold4, load(p + 48));
  }
  x1 = Fold(x1, fold1, x2);
  x1 = Fold(x1, fold1, x3);
  x1 = Fold(x1, fold1, x4);
  for (; n >= 16; p += 16, n -= 16) x1 = Fold(x1, fold1, load(p));

  // 128 bits to 64, then to 32 with 32 zero bits appended, then Barrett reduction.
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(fold1, x1, 0x01));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), _mm_set_epi64x(0, kFold64), 0x00);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), t);
  const __m128i barrett = _mm_set_epi64x(kBarrettMu, kPolynomial33);
  t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

bool HasCarrylessMultiply() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}

#endif

uint32_t Update(uint32_t reg, const uint8_t* p, size_t n) {
#if defined(__x86_64__)
  if (n >= 64 && HasCarrylessMultiply()) {
    const size_t folded = n & ~size_t{15};
    reg = UpdateFolding(reg, p, folded);
    p += folded;
    n -= folded;
  }
#endif
  return UpdateTables(reg, p, n);
}

}  // namespace

uint32_t Crc32Register(std::span<const uint8_t> bytes) {
  return Update(0xFFFFFFFFu, bytes.data(), bytes.size());
}

uint32_t Crc32Register(std::string_view text) {
  return Update(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

uint32_t Crc32Register(const void* data, int64_t count) {
  if (data == nullptr || count <= 0) return 0xFFFFFFFFu;
  return Update(0xFFFFFFFFu, static_cast<const uint8_t*>(data), static_cast<size_t>(count));
}

}  // namespace quillon

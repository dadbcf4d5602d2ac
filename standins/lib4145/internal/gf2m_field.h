#pragma once
// Arithmetic in GF(2^m), polynomial basis, reduction polynomial t^m + t^k1 [+ t^k2 + t^k3] + 1.
// Elements are fixed arrays of 64-bit words, bit i of the array being the coefficient of t^i; the
// words above the field's word count are always zero. Every operation runs in time independent of
// the element values (carry-less multiplication in hardware where the processor has it).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillon::lib4145 {

// Enough words for m = 571.
inline constexpr int kMaxFieldWords = 9;
inline constexpr int kMaxFieldDegree = kMaxFieldWords * 64 - 5;  // 571

struct FieldElement {
  uint64_t w[kMaxFieldWords] = {};
};

class BinaryField {
 public:
  // The field of degree m with the trinomial t^m + t^k1 + 1 (k2 = k3 = 0) or the pentanomial
  // t^m + t^k1 + t^k2 + t^k3 + 1 (m > k1 > k2 > k3 > 0). Accepted: m odd, 163 <= m <= 571 and
  // m - k1 >= 64 (what the word-wise reduction needs). Irreducibility is not checked here; curves
  // check their group order instead.
  static std::optional<BinaryField> Create(int m, int k1, int k2, int k3);

  int Degree() const { return m_; }
  int Words() const { return words_; }
  // ceil(m / 8): the length of a field element in bytes.
  int Bytes() const { return (m_ + 7) / 8; }
  static FieldElement Zero() { return {}; }
  static FieldElement One() {
    FieldElement one;
    one.w[0] = 1;
    return one;
  }

  void Add(FieldElement& r, const FieldElement& a, const FieldElement& b) const;
  void Mul(FieldElement& r, const FieldElement& a, const FieldElement& b) const;
  void Sqr(FieldElement& r, const FieldElement& a) const;
  // r = a^-1; a must not be zero (zero gives zero).
  void Inv(FieldElement& r, const FieldElement& a) const;
  // r = a^(2^(m-1)), the square root.
  void Sqrt(FieldElement& r, const FieldElement& a) const;
  // Tr(a) = a + a^2 + ... + a^(2^(m-1)), 0 or 1.
  int Trace(const FieldElement& a) const;
  // H(a) = sum of a^(2^(2i)) for i = 0 .. (m-1)/2; for Tr(a) = 0, z = H(a) solves z^2 + z = a.
  void HalfTrace(FieldElement& r, const FieldElement& a) const;

  bool IsZero(const FieldElement& a) const;
  bool Equal(const FieldElement& a, const FieldElement& b) const;

  // Little-endian bytes (any length) to an element; false when the value has degree m or more.
  bool FromBytes(std::span<const uint8_t> le, FieldElement& r) const;
  // Little-endian bytes, Bytes() of them; out must hold that many.
  void ToBytes(const FieldElement& a, std::span<uint8_t> out) const;
  // The value reduced to its lowest bits (keeps bits 0 .. bits-1).
  static void KeepLowBits(FieldElement& a, int bits);

 private:
  BinaryField() = default;
  // c holds 2 * Words() words; the reduced value goes to r.
  void Reduce(FieldElement& r, uint64_t* c) const;

  int m_ = 0;
  int words_ = 0;
  // Exponents of the polynomial below m (k1, [k2, k3,] 0).
  int terms_[4] = {};
  int term_count_ = 0;
  uint64_t top_mask_ = 0;    // the valid bits of the top word
  FieldElement trace_mask_;  // bit i = Tr(t^i)
  using MulKernel = void (*)(uint64_t* r, const uint64_t* a, const uint64_t* b, int n);
  using SqrKernel = void (*)(uint64_t* r, const uint64_t* a, int n);
  MulKernel mul_ = nullptr;
  SqrKernel sqr_ = nullptr;
};

}  // namespace quillon::lib4145

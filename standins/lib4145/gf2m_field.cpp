/*
 * Does arithmetic in GF(2^m) modulo t^m + t^k1 (+ t^k2 + t^k3) + 1, with elements held as
 * little-endian 64-bit words. Create checks the parameters, records the lower exponents, picks the
 * carry-less kernels and precomputes a trace mask. Mul and Sqr call a kernel into a 2·words buffer
 * and then Reduce it. Inv, Sqrt and HalfTrace are built from Mul and Sqr, and Trace reads the
 * precomputed mask.
 */
#include "gf2m_field.h"

#include <vector>

#include "foundation/secret.h"

#include "gf2m_clmul.h"

namespace quillon::lib4145 {

std::optional<BinaryField> BinaryField::Create(int m, int k1, int k2, int k3) {
  // Only odd m from 163 up to kMaxFieldDegree is accepted.
  if (m < 163 || m > kMaxFieldDegree || m % 2 == 0) return std::nullopt;
  // k1 at least 64 below m is what lets Reduce fold whole words strictly downward.
  if (k1 <= 0 || m - k1 < 64) return std::nullopt;
  const bool trinomial = k2 == 0 && k3 == 0;
  // A pentanomial needs strictly decreasing exponents k1 > k2 > k3 > 0.
  if (!trinomial && !(k1 > k2 && k2 > k3 && k3 > 0)) return std::nullopt;

  BinaryField f;
  f.m_ = m;
  f.words_ = (m + 63) / 64;
  f.terms_[f.term_count_++] = k1;
  if (!trinomial) {
    f.terms_[f.term_count_++] = k2;
    f.terms_[f.term_count_++] = k3;
  }
  // Exponent 0 is the constant term, so terms_ ends up with 2 entries for a trinomial or 4 for a
  // pentanomial.
  f.terms_[f.term_count_++] = 0;
  // For m = 163 this gives words_ = 3 and a top mask that keeps the low 35 bits.
  f.top_mask_ = (m % 64) == 0 ? ~0ull : (1ull << (m % 64)) - 1;
  const ClMulKernels kernels = BestClMulKernels();
  f.mul_ = kernels.mul;
  f.sqr_ = kernels.sqr;

  // Tr(t^k) is the k-th power sum of the roots of the polynomial; Newton's identities give the
  // power sums from the coefficients: s_k = e_1 s_(k-1) + ... + e_(k-1) s_1 + k e_k, where e_j is
  // the coefficient of t^(m-j).
  std::vector<uint8_t> s(static_cast<size_t>(m), 0);
  // s_0 = Tr(1) = m mod 2.
  s[0] = static_cast<uint8_t>(m & 1);
  for (int k = 1; k < m; ++k) {
    int sum = 0;
    for (int t = 0; t < f.term_count_; ++t) {
      // Term exponent k1 stands for e_j with j = m - k1. For example, m = 163 with k1 = 7 gives j
      // = 156.
      const int j = m - f.terms_[t];  // e_j = 1
      if (j > k) continue;
      // The k·e_k term reduces mod 2 to k & 1.
      sum ^= j == k ? (k & 1) : s[static_cast<size_t>(k - j)];
    }
    s[static_cast<size_t>(k)] = static_cast<uint8_t>(sum);
  }
  for (int k = 0; k < m; ++k) {
    // Trace is linear, so Tr(a) is the parity of the bits of a at positions where Tr(t^k) = 1.
    if (s[static_cast<size_t>(k)]) f.trace_mask_.w[k / 64] |= 1ull << (k % 64);
  }
  return f;
}

void BinaryField::Add(FieldElement& r, const FieldElement& a, const FieldElement& b) const {
  for (int i = 0; i < words_; ++i) r.w[i] = a.w[i] ^ b.w[i];
}

void BinaryField::Reduce(FieldElement& r, uint64_t* c) const {
  const int mw = m_ / 64;
  const int mb = m_ % 64;
  // Words above the one holding bit m: fold each whole word down. Every term is at least 64 below
  // m, so a word only ever lands in lower words.
  for (int i = 2 * words_ - 1; i > mw; --i) {
    const uint64_t t = c[i];
    c[i] = 0;
    for (int k = 0; k < term_count_; ++k) {
      // Bit 64i + b stands for t^(64i-m+b) · t^m, and t^m is replaced by the sum of the terms. For
      // m = 163 and i = 5, pos = 157 + term.
      const int pos = 64 * i - m_ + terms_[k];
      const int wi = pos >> 6;
      const int sh = pos & 63;
      c[wi] ^= t << sh;
      // The sh != 0 guard avoids a shift by 64, which C++ leaves undefined.
      if (sh != 0) c[wi + 1] ^= t >> (64 - sh);
    }
  }
  // The bits of word mw from bit m on.
  const uint64_t t = c[mw] >> mb;
  c[mw] &= top_mask_;
  for (int k = 0; k < term_count_; ++k) {
    const int pos = terms_[k];
    const int wi = pos >> 6;
    const int sh = pos & 63;
    c[wi] ^= t << sh;
    if (sh != 0) c[wi + 1] ^= t >> (64 - sh);
  }
  for (int i = 0; i < words_; ++i) r.w[i] = c[i];
  // Words above words_ are cleared so the result never carries stray high words.
  for (int i = words_; i < kMaxFieldWords; ++i) r.w[i] = 0;
}

void BinaryField::Mul(FieldElement& r, const FieldElement& a, const FieldElement& b) const {
  uint64_t c[2 * kMaxFieldWords];
  mul_(c, a.w, b.w, words_);
  Reduce(r, c);
}

void BinaryField::Sqr(FieldElement& r, const FieldElement& a) const {
  uint64_t c[2 * kMaxFieldWords];
  sqr_(c, a.w, words_);
  Reduce(r, c);
}

void BinaryField::Inv(FieldElement& r, const FieldElement& a) const {
  // Itoh-Tsujii: a^-1 = (a^(2^(m-1) - 1))^2. beta_k = a^(2^k - 1) is built along the binary digits
  // of m - 1 with beta_2k = beta_k^(2^k) * beta_k and beta_(k+1) = beta_k^2 * a.
  const int e = m_ - 1;
  int top = 31;
  while (((e >> top) & 1) == 0) --top;
  FieldElement beta = a;
  FieldElement t;
  int k = 1;
  // For m = 163, e = 162 = 10100010b and k goes 1, 2, 5, 10, 20, 40, 81, 162. Squaring the last
  // beta gives a^(2^163 - 2) = a^-1. A zero input yields zero.
  for (int bit = top - 1; bit >= 0; --bit) {
    t = beta;
    for (int i = 0; i < k; ++i) Sqr(t, t);
    Mul(beta, t, beta);
    k *= 2;
    if ((e >> bit) & 1) {
      Sqr(t, beta);
      Mul(beta, t, a);
      ++k;
    }
  }
  Sqr(r, beta);
  Wipe(beta);
  Wipe(t);
}

void BinaryField::Sqrt(FieldElement& r, const FieldElement& a) const {
  FieldElement x = a;
  // Since a^(2^m) = a, squaring m - 1 times gives the element whose square is a.
  for (int i = 1; i < m_; ++i) Sqr(x, x);
  r = x;
}

int BinaryField::Trace(const FieldElement& a) const {
  uint64_t acc = 0;
  for (int i = 0; i < words_; ++i) acc ^= a.w[i] & trace_mask_.w[i];
  return __builtin_parityll(acc);
}

void BinaryField::HalfTrace(FieldElement& r, const FieldElement& a) const {
  FieldElement x = a;
  FieldElement sum = a;
  // Sums a^(4^i) for i from 0 to (m-1)/2. For odd m and Tr(a) = 0, the result z satisfies z^2 + z
  // = a.
  for (int i = 1; i <= (m_ - 1) / 2; ++i) {
    Sqr(x, x);
    Sqr(x, x);
    Add(sum, sum, x);
  }
  r = sum;
}

bool BinaryField::IsZero(const FieldElement& a) const {
  uint64_t acc = 0;
  // ORs every word instead of returning early, so the loop runs the same way for any value.
  for (int i = 0; i < words_; ++i) acc |= a.w[i];
  return acc == 0;
}

bool BinaryField::Equal(const FieldElement& a, const FieldElement& b) const {
  uint64_t acc = 0;
  for (int i = 0; i < words_; ++i) acc |= a.w[i] ^ b.w[i];
  return acc == 0;
}

bool BinaryField::FromBytes(std::span<const uint8_t> le, FieldElement& r) const {
  FieldElement v;
  for (size_t i = 0; i < le.size(); ++i) {
    // Bytes past the field's words must be zero, or the input is rejected.
    if (i >= static_cast<size_t>(words_) * 8) {
      if (le[i] != 0) return false;
      continue;
    }
    v.w[i / 8] |= static_cast<uint64_t>(le[i]) << (8 * (i % 8));
  }
  // Bits at or above m in the top word are also rejected, so every accepted value is below 2^m.
  if ((v.w[words_ - 1] & ~top_mask_) != 0) return false;
  r = v;
  return true;
}

void BinaryField::ToBytes(const FieldElement& a, std::span<uint8_t> out) const {
  // Writes exactly Bytes() bytes, so out must be at least that long.
  const int n = Bytes();
  for (int i = 0; i < n; ++i) {
    out[static_cast<size_t>(i)] = static_cast<uint8_t>(a.w[i / 8] >> (8 * (i % 8)));
  }
}

// With bits = 162, words 0 and 1 stay as they are, word 2 keeps 34 bits and every higher word is
// cleared. A bits value of 0 or less clears everything.
void BinaryField::KeepLowBits(FieldElement& a, int bits) {
  for (int i = 0; i < kMaxFieldWords; ++i) {
    const int low = i * 64;
    if (bits <= low) {
      a.w[i] = 0;
    } else if (bits < low + 64) {
      a.w[i] &= (1ull << (bits - low)) - 1;
    }
  }
}

}  // namespace quillon::lib4145

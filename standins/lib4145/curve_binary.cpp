#include "curve_binary.h"

#include "foundation/secret.h"

namespace quillon::lib4145 {
namespace {

// Swaps a and b when bit is 1, without branching on it.
void CondSwap(const BinaryField& f, FieldElement& a, FieldElement& b, uint64_t bit) {
  const uint64_t mask = 0 - bit;
  for (int i = 0; i < f.Words(); ++i) {
    const uint64_t t = (a.w[i] ^ b.w[i]) & mask;
    a.w[i] ^= t;
    b.w[i] ^= t;
  }
}

}  // namespace

bool ScalarFromBn(const BIGNUM* value, Scalar& out) {
  if (BN_is_negative(value) || BN_num_bytes(value) > static_cast<int>(sizeof out.w)) return false;
  uint8_t bytes[sizeof out.w];
  if (BN_bn2lebinpad(value, bytes, sizeof bytes) != static_cast<int>(sizeof bytes)) return false;
  for (size_t i = 0; i < sizeof bytes; ++i) {
    if (i % 8 == 0) out.w[i / 8] = 0;
    out.w[i / 8] |= static_cast<uint64_t>(bytes[i]) << (8 * (i % 8));
  }
  Wipe(bytes);
  return true;
}

std::optional<BinaryCurve> BinaryCurve::Create(const BinaryField& field, int a,
                                               const FieldElement& b, const BIGNUM* n) {
  if ((a != 0 && a != 1) || field.IsZero(b)) return std::nullopt;
  for (int i = field.Words(); i < kMaxFieldWords; ++i) {
    if (b.w[i] != 0) return std::nullopt;
  }
  const int bits = BN_num_bits(n);
  if (BN_is_negative(n) || !BN_is_odd(n) || bits > field.Degree() ||
      bits <= field.Degree() / 2 + 2) {
    return std::nullopt;
  }
  BN_CTX* ctx = BN_CTX_new();
  const int prime = ctx != nullptr ? BN_check_prime(n, ctx, nullptr) : -1;
  BN_CTX_free(ctx);
  if (prime != 1) return std::nullopt;

  BinaryCurve curve(field);
  curve.a_ = a;
  curve.b_ = b;
  curve.n_.reset(BN_dup(n));
  if (!curve.n_) return std::nullopt;
  curve.n_bits_ = bits;
  return curve;
}

bool BinaryCurve::OnCurve(const AffinePoint& p) const {
  if (p.infinity) return false;
  const BinaryField& f = field_;
  FieldElement lhs, rhs, t;
  f.Add(t, p.y, p.x);
  f.Mul(lhs, p.y, t);  // y^2 + xy
  f.Sqr(t, p.x);
  if (a_ != 0) {
    f.Add(rhs, p.x, FieldElement(BinaryField::One()));
    f.Mul(rhs, rhs, t);  // x^3 + x^2
  } else {
    f.Mul(rhs, t, p.x);
  }
  f.Add(rhs, rhs, b_);
  return f.Equal(lhs, rhs);
}

AffinePoint BinaryCurve::Negate(const AffinePoint& p) const {
  if (p.infinity) return p;
  AffinePoint r = p;
  field_.Add(r.y, p.x, p.y);
  return r;
}

AffinePoint BinaryCurve::Double(const AffinePoint& p) const {
  const BinaryField& f = field_;
  if (p.infinity || f.IsZero(p.x)) return AffinePoint{{}, {}, true};
  // lambda = x + y / x; x3 = lambda^2 + lambda + a; y3 = x^2 + (lambda + 1) x3.
  FieldElement lambda, t;
  f.Inv(t, p.x);
  f.Mul(lambda, p.y, t);
  f.Add(lambda, lambda, p.x);
  AffinePoint r;
  f.Sqr(r.x, lambda);
  f.Add(r.x, r.x, lambda);
  if (a_ != 0) r.x.w[0] ^= 1;
  f.Add(t, lambda, FieldElement(BinaryField::One()));
  f.Mul(r.y, t, r.x);
  f.Sqr(t, p.x);
  f.Add(r.y, r.y, t);
  return r;
}

AffinePoint BinaryCurve::Add(const AffinePoint& p, const AffinePoint& q) const {
  if (p.infinity) return q;
  if (q.infinity) return p;
  const BinaryField& f = field_;
  FieldElement dx, dy;
  f.Add(dx, p.x, q.x);
  f.Add(dy, p.y, q.y);
  if (f.IsZero(dx)) {
    if (f.IsZero(dy)) return Double(p);
    return AffinePoint{{}, {}, true};  // q = -p
  }
  // lambda = (y1 + y2) / (x1 + x2); x3 = lambda^2 + lambda + x1 + x2 + a;
  // y3 = lambda (x1 + x3) + x3 + y1.
  FieldElement lambda, t;
  f.Inv(t, dx);
  f.Mul(lambda, dy, t);
  AffinePoint r;
  f.Sqr(r.x, lambda);
  f.Add(r.x, r.x, lambda);
  f.Add(r.x, r.x, dx);
  if (a_ != 0) r.x.w[0] ^= 1;
  f.Add(t, p.x, r.x);
  f.Mul(r.y, lambda, t);
  f.Add(r.y, r.y, r.x);
  f.Add(r.y, r.y, p.y);
  return r;
}

bool BinaryCurve::Multiply(const Scalar& k, const AffinePoint& p, AffinePoint& out) const {
  const BinaryField& f = field_;
  if (p.infinity || f.IsZero(p.x)) return false;
  const FieldElement& x = p.x;
  // Lopez-Dahab x-only ladder: R0 = (X0 : Z0) = j P, R1 = (X1 : Z1) = (j + 1) P, starting from
  // R0 = O, R1 = P. Each step: R1 = R0 + R1 (difference P), R0 = 2 R0, with the roles swapped for
  // a 1 bit.
  FieldElement X0 = BinaryField::One(), Z0 = BinaryField::Zero();
  FieldElement X1 = x, Z1 = BinaryField::One();
  FieldElement t1, t2, t3;
  uint64_t swapped = 0;
  for (int i = n_bits_ - 1; i >= 0; --i) {
    const uint64_t bit = (k.w[i / 64] >> (i % 64)) & 1;
    CondSwap(f, X0, X1, bit ^ swapped);
    CondSwap(f, Z0, Z1, bit ^ swapped);
    swapped = bit;
    // R1 = R0 + R1: Z = (X0 Z1 + X1 Z0)^2, X = x Z + (X0 Z1)(X1 Z0).
    f.Mul(t1, X0, Z1);
    f.Mul(t2, X1, Z0);
    f.Add(t3, t1, t2);
    f.Sqr(Z1, t3);
    f.Mul(t3, t1, t2);
    f.Mul(X1, x, Z1);
    f.Add(X1, X1, t3);
    // R0 = 2 R0: Z = X0^2 Z0^2, X = X0^4 + b Z0^4.
    f.Sqr(t1, X0);
    f.Sqr(t2, Z0);
    f.Mul(Z0, t1, t2);
    f.Sqr(t1, t1);
    f.Sqr(t2, t2);
    f.Mul(t2, t2, b_);
    f.Add(X0, t1, t2);
  }
  CondSwap(f, X0, X1, swapped);
  CondSwap(f, Z0, Z1, swapped);

  bool ok = true;
  if (f.IsZero(Z0)) {
    // The point at infinity has X != 0; X = Z = 0 is a degenerate ladder.
    ok = !f.IsZero(X0);
    out = AffinePoint{{}, {}, true};
  } else if (f.IsZero(Z1)) {
    ok = !f.IsZero(X1);
    out = Negate(p);  // (k + 1) P = O
  } else {
    // y recovery (Lopez-Dahab): with inv = (x Z0 Z1)^-1,
    //   xk = X0 x Z1 inv,
    //   yk = (xk + x) [(X0 + x Z0)(X1 + x Z1) + (x^2 + y) Z0 Z1] inv + y.
    FieldElement inv, u, z01;
    f.Mul(z01, Z0, Z1);
    f.Mul(t1, x, z01);
    f.Inv(inv, t1);
    f.Mul(t1, x, Z1);
    f.Mul(t1, t1, X0);
    f.Mul(out.x, t1, inv);
    f.Mul(t1, x, Z0);
    f.Add(t1, t1, X0);
    f.Mul(t2, x, Z1);
    f.Add(t2, t2, X1);
    f.Mul(u, t1, t2);
    f.Sqr(t3, x);
    f.Add(t3, t3, p.y);
    f.Mul(t3, t3, z01);
    f.Add(u, u, t3);
    f.Mul(u, u, inv);
    f.Add(t1, out.x, x);
    f.Mul(out.y, t1, u);
    f.Add(out.y, out.y, p.y);
    out.infinity = false;
    Wipe(inv);
    Wipe(u);
    Wipe(z01);
  }
  Wipe(X0);
  Wipe(Z0);
  Wipe(X1);
  Wipe(Z1);
  Wipe(t1);
  Wipe(t2);
  Wipe(t3);
  return ok;
}

bool BinaryCurve::Compress(const AffinePoint& p, FieldElement& out) const {
  const BinaryField& f = field_;
  if (p.infinity) return false;
  out = p.x;
  if (f.IsZero(p.x)) return true;
  FieldElement t;
  f.Inv(t, p.x);
  f.Mul(t, p.y, t);
  out.w[0] = (out.w[0] & ~1ull) | static_cast<uint64_t>(f.Trace(t));
  return true;
}

bool BinaryCurve::Decompress(const FieldElement& compressed, AffinePoint& out) const {
  const BinaryField& f = field_;
  if (f.IsZero(compressed)) return false;
  const int k = static_cast<int>(compressed.w[0] & 1);
  AffinePoint p;
  p.x = compressed;
  p.x.w[0] &= ~1ull;
  // Tr(1) = 1 for odd m, so bit 0 decides the trace of x; points of the subgroup have
  // Tr(x) = Tr(a) = a.
  if (f.Trace(p.x) != a_) p.x.w[0] |= 1;
  if (f.IsZero(p.x)) return false;
  // With z = y / x: z^2 + z = x + a + b / x^2.
  FieldElement w, t;
  f.Sqr(t, p.x);
  f.Inv(t, t);
  f.Mul(w, b_, t);
  f.Add(w, w, p.x);
  if (a_ != 0) w.w[0] ^= 1;
  if (f.Trace(w) != 0) return false;
  FieldElement z;
  f.HalfTrace(z, w);
  if (f.Trace(z) != k) z.w[0] ^= 1;  // the other solution z + 1
  f.Mul(p.y, z, p.x);
  if (!OnCurve(p)) return false;
  out = p;
  return true;
}

bool BinaryCurve::SetBasePoint(const AffinePoint& g) {
  if (!OnCurve(g) || field_.IsZero(g.x)) return false;
  // n * g by the ladder: n has OrderBits() bits, every proper prefix of it is below n.
  Scalar n;
  if (!ScalarFromBn(n_.get(), n)) return false;
  AffinePoint ng;
  if (!Multiply(n, g, ng) || !ng.infinity) return false;
  base_ = g;
  has_base_ = true;
  return true;
}

}  // namespace quillon::lib4145

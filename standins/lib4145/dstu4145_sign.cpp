/*
 * Signs and verifies on a binary curve. The public key is Q = -dP. Signing with a caller-chosen
 * nonce e takes F = eP, sets r to the field product h·x(F) cut to bits(n)-1 bits, and sets s = (e
 * + d·r) mod n. Verify rebuilds eP as sP + rQ and recomputes r from it. kRetry tells the caller to
 * pick a new nonce. EncodeSignature and DecodeSignature store r and s as two equal little-endian
 * halves.
 */
#include "dstu4145_sign.h"

#include <vector>

#include "foundation/secret.h"

namespace quillon::lib4145 {
namespace {

struct BnCtxDeleter {
  void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};

// Accepts exactly 1 <= v < n.
bool InRange(const BIGNUM* v, const BIGNUM* n) {
  return !BN_is_negative(v) && !BN_is_zero(v) && BN_cmp(v, n) < 0;
}

// h * x cut to bits(n) - 1 bits, as an integer.
bool FieldProductToR(const BinaryCurve& curve, const FieldElement& h, const FieldElement& x,
                     BIGNUM* r) {
  const BinaryField& f = curve.Field();
  FieldElement y;
  f.Mul(y, h, x);
  // Cutting to bits(n)-1 bits makes r < 2^(bits(n)-1) <= n, so r is always below the order.
  BinaryField::KeepLowBits(y, curve.OrderBits() - 1);
  uint8_t bytes[kMaxFieldWords * 8];
  f.ToBytes(y, bytes);
  // ToBytes writes little-endian, so the bytes are read back with BN_lebin2bn over f.Bytes()
  // bytes.
  const bool ok = BN_lebin2bn(bytes, f.Bytes(), r) != nullptr;
  Wipe(bytes);
  Wipe(y);
  return ok;
}

}  // namespace

FieldElement HashToField(const BinaryField& field, std::span<const uint8_t> hash) {
  FieldElement h;
  const size_t limit = static_cast<size_t>(kMaxFieldWords) * 8;
  // Hash bytes go in little-endian, byte i into word i/8. Bytes past kMaxFieldWords*8 are ignored,
  // and the result is then cut to Degree() bits.
  for (size_t i = 0; i < hash.size() && i < limit; ++i) {
    h.w[i / 8] |= static_cast<uint64_t>(hash[i]) << (8 * (i % 8));
  }
  BinaryField::KeepLowBits(h, field.Degree());
  // A hash that reduces to zero maps to 1, so h is never zero and never wipes out x in the
  // product.
  if (field.IsZero(h)) h.w[0] = 1;
  return h;
}

bool MakePublicKey(const BinaryCurve& curve, const BIGNUM* d, AffinePoint& q) {
  if (!curve.HasBasePoint() || !InRange(d, curve.Order())) return false;
  Scalar k;
  if (!ScalarFromBn(d, k)) return false;
  AffinePoint dp;
  const bool ok = curve.Multiply(k, curve.BasePoint(), dp) && !dp.infinity;
  Wipe(k);
  // Negating makes verification close: sP + rQ = (e + d·r)P - r·dP = eP.
  if (ok) q = curve.Negate(dp);
  Wipe(dp);
  return ok;
}

SignOutcome SignWithNonce(const BinaryCurve& curve, const BIGNUM* d, std::span<const uint8_t> hash,
                          const BIGNUM* e, BIGNUM* r, BIGNUM* s) {
  const BIGNUM* n = curve.Order();
  if (!curve.HasBasePoint() || !InRange(d, n) || !InRange(e, n)) return SignOutcome::kFailed;
  Scalar k;
  if (!ScalarFromBn(e, k)) return SignOutcome::kFailed;
  AffinePoint f;
  const bool multiplied = curve.Multiply(k, curve.BasePoint(), f);
  Wipe(k);
  if (!multiplied || f.infinity) {
    Wipe(f);
    return SignOutcome::kFailed;
  }
  const FieldElement h = HashToField(curve.Field(), hash);
  const bool have_r = FieldProductToR(curve, h, f.x, r);
  Wipe(f);
  if (!have_r) return SignOutcome::kFailed;
  // A zero r is not a usable signature value, so the caller must retry with a fresh nonce.
  if (BN_is_zero(r)) return SignOutcome::kRetry;

  std::unique_ptr<BN_CTX, BnCtxDeleter> ctx(BN_CTX_new());
  BnPtr dr(BN_new());
  if (!ctx || !dr) return SignOutcome::kFailed;
  // Marks dr, which holds d·r, for constant-time arithmetic.
  BN_set_flags(dr.get(), BN_FLG_CONSTTIME);
  if (!BN_mod_mul(dr.get(), d, r, n, ctx.get()) || !BN_mod_add(s, e, dr.get(), n, ctx.get())) {
    return SignOutcome::kFailed;
  }
  // A zero s is likewise rejected as kRetry.
  return BN_is_zero(s) ? SignOutcome::kRetry : SignOutcome::kSigned;
}

bool Verify(const BinaryCurve& curve, const AffinePoint& q, std::span<const uint8_t> hash,
            const BIGNUM* r, const BIGNUM* s) {
  const BIGNUM* n = curve.Order();
  if (!curve.HasBasePoint() || !InRange(r, n) || !InRange(s, n)) return false;
  // Rejects a key that is off the curve or has a zero x coordinate.
  if (!curve.OnCurve(q) || curve.Field().IsZero(q.x)) return false;
  Scalar ks, kr;
  if (!ScalarFromBn(s, ks) || !ScalarFromBn(r, kr)) return false;
  AffinePoint sp, rq;
  if (!curve.Multiply(ks, curve.BasePoint(), sp) || !curve.Multiply(kr, q, rq)) return false;
  // For a valid signature this sum equals eP, so its x coordinate reproduces the signer's r.
  const AffinePoint sum = curve.Add(sp, rq);
  if (sum.infinity) return false;
  BnPtr expected(BN_new());
  if (!expected) return false;
  const FieldElement h = HashToField(curve.Field(), hash);
  if (!FieldProductToR(curve, h, sum.x, expected.get())) return false;
  return BN_cmp(expected.get(), r) == 0;
}

bool EncodeSignature(const BIGNUM* r, const BIGNUM* s, std::span<uint8_t> out) {
  // The output must have an even, nonzero length. Each half holds one value, and BN_bn2lebinpad
  // returns -1 when a value does not fit, which fails the check.
  if (out.size() % 2 != 0 || out.empty()) return false;
  const int half = static_cast<int>(out.size() / 2);
  return BN_bn2lebinpad(r, out.data(), half) == half &&
         BN_bn2lebinpad(s, out.data() + half, half) == half;
}

bool DecodeSignature(std::span<const uint8_t> signature, BIGNUM* r, BIGNUM* s) {
  if (signature.size() % 2 != 0 || signature.empty()) return false;
  const int half = static_cast<int>(signature.size() / 2);
  // No range check is done here; Verify rejects r or s outside [1, n).
  return BN_lebin2bn(signature.data(), half, r) != nullptr &&
         BN_lebin2bn(signature.data() + half, half, s) != nullptr;
}

}  // namespace quillon::lib4145

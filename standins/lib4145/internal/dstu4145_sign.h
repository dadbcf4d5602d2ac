#pragma once
// DSTU 4145-2002 key and signature operations on a curve with a base point P of prime order n.
//
// Conventions (shared with other implementations of the standard):
//   - the hash is read as a little-endian integer, cut to m bits and taken as the field element h
//     (h = 1 when that is zero);
//   - the public key is Q = -dP for the private key d, 0 < d < n;
//   - with the nonce e, F = eP, r = h * x(F) in the field cut to bits(n) - 1 bits, s = (e + d r)
//     mod n;
//   - the signature bytes are r then s, each little-endian and padded to half the signature
//     length.

#include <openssl/bn.h>

#include <cstdint>
#include <span>

#include "curve_binary.h"

namespace quillon::lib4145 {

FieldElement HashToField(const BinaryField& field, std::span<const uint8_t> hash);

// Q = -dP. False without a base point or when d is not in [1, n - 1].
bool MakePublicKey(const BinaryCurve& curve, const BIGNUM* d, AffinePoint& q);

enum class SignOutcome { kSigned, kRetry, kFailed };

// One signing attempt with the nonce e, 1 <= e < n. kRetry when r or s came out zero (the caller
// draws another e); kFailed for a d or e out of range or a curve without base point.
SignOutcome SignWithNonce(const BinaryCurve& curve, const BIGNUM* d, std::span<const uint8_t> hash,
                          const BIGNUM* e, BIGNUM* r, BIGNUM* s);

// True when (r, s) is a valid signature of hash under the public key q: 0 < r, s < n, q on the
// curve, R = sP + rQ not at infinity and h * x(R) cut to bits(n) - 1 bits equal to r.
bool Verify(const BinaryCurve& curve, const AffinePoint& q, std::span<const uint8_t> hash,
            const BIGNUM* r, const BIGNUM* s);

// r || s, little-endian halves of out.size() / 2 bytes. False when out.size() is odd or a value
// does not fit its half.
bool EncodeSignature(const BIGNUM* r, const BIGNUM* s, std::span<uint8_t> out);
// The two halves of a signature of even length, as little-endian integers.
bool DecodeSignature(std::span<const uint8_t> signature, BIGNUM* r, BIGNUM* s);

}  // namespace quillon::lib4145

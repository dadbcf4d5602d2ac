// The DSTU 4145 exports of the library: generator, curve set-up, points, keys and signatures.

#include <openssl/bn.h>

#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "crypto/gost/lib4145.h"
#include "foundation/secret.h"

#include "context_registry.h"
#include "curve_binary.h"
#include "dstu4145_rng.h"
#include "dstu4145_sign.h"

namespace quillon::lib4145 {
namespace {

// A signature holds r and s, and each of them takes at most L4145_MAX_NUMBER_BYTES.
constexpr uint32_t kMaxSignatureLength = 2 * L4145_MAX_NUMBER_BYTES;
// Draws of a nonce before giving up: each draw fails with probability about 2 / n.
constexpr int kSignAttempts = 8;
// Random x values MakeBasePoint4145 tries before giving up with L4145_ERROR_PARAMETERS.
constexpr int kBasePointAttempts = 64;

// Holds only the generator; Init4145RNG must seed it before Generate4145RNG, MakeBasePoint4145 or
// MakeSignature4145 can use it.
class Rng4145Context : public CryptoContext {
 public:
  Dstu4145Rng rng;
};

// curve stays empty until SetExtParameters4145 succeeds, and then signature_length is set together
// with it. Most exports return L4145_ERROR_STATE while curve is empty.
class Curve4145Context : public CryptoContext {
 public:
  std::optional<BinaryCurve> curve;
  uint32_t signature_length = 0;
};

using RngLock = ContextLock<Rng4145Context>;
using CurveLock = ContextLock<Curve4145Context>;

// L4145_OK, or failure when not ok.
int32_t Result(bool ok, int32_t failure) {
  return ok ? int32_t{L4145_OK} : failure;
}

// A null record, or one whose length does not fit its bytes array, is refused before any byte is
// read.
bool ValidRecord(const L4145Number* number) {
  return number != nullptr && number->length <= L4145_MAX_NUMBER_BYTES;
}

// A field element from a record; ARGUMENT for a bad record, `refusal` when the value has degree
// m or more.
int32_t ReadField(const BinaryField& field, const L4145Number* number, FieldElement& out,
                  int32_t refusal) {
  // A malformed record always gives ARGUMENT, and a well-formed value that FromBytes rejects gives
  // `refusal`.
  if (!ValidRecord(number)) return L4145_ERROR_ARGUMENT;
  return Result(field.FromBytes({number->bytes, number->length}, out), refusal);
}

// Reads x and then y, stopping at the first failure, and the point must satisfy the curve equation
// or the result is L4145_ERROR_POINT.
int32_t ReadPoint(const BinaryCurve& curve, const L4145Point* point, AffinePoint& out) {
  if (point == nullptr) return L4145_ERROR_ARGUMENT;
  int32_t rc = ReadField(curve.Field(), &point->x, out.x, L4145_ERROR_POINT);
  if (rc == L4145_OK) rc = ReadField(curve.Field(), &point->y, out.y, L4145_ERROR_POINT);
  if (rc != L4145_OK) return rc;
  out.infinity = false;
  return Result(curve.OnCurve(out), L4145_ERROR_POINT);
}

void WriteField(const BinaryField& field, const FieldElement& value, L4145Number* out) {
  // The whole record is cleared first, so bytes past field.Bytes() are zero; length is always the
  // field's byte count.
  std::memset(out, 0, sizeof *out);
  out->length = static_cast<uint32_t>(field.Bytes());
  field.ToBytes(value, out->bytes);
}

void WritePoint(const BinaryField& field, const AffinePoint& point, L4145Point* out) {
  WriteField(field, point.x, &out->x);
  WriteField(field, point.y, &out->y);
}

BnPtr ReadNumber(const L4145Number* number) {
  // Little-endian bytes, and the caller must have checked the record with ValidRecord first; a
  // null result means BN_lebin2bn failed.
  return BnPtr(BN_lebin2bn(number->bytes, static_cast<int>(number->length), nullptr));
}

bool WriteNumber(const BIGNUM* value, int length, L4145Number* out) {
  // Writes exactly `length` little-endian bytes, zero-padded, and returns false if the value needs
  // more bytes.
  Wipe(*out);
  out->length = static_cast<uint32_t>(length);
  return BN_bn2lebinpad(value, out->bytes, length) == length;
}

// A uniform-enough integer in [1, n - 1]: 64 bits more than n, reduced.
bool RandomBelowOrder(Dstu4145Rng& rng, const BIGNUM* n, BIGNUM* out) {
  // Room for the largest order plus the 8 extra bytes.
  uint8_t bytes[L4145_MAX_NUMBER_BYTES + 8];
  const size_t size = static_cast<size_t>(BN_num_bytes(n)) + 8;
  // The random bytes are wiped on every return path.
  WipeOnExit wipe_bytes(bytes);
  BN_CTX* ctx = BN_CTX_new();
  BnPtr n_minus_1(BN_dup(n));
  // The chain stops at its first failing step. For example, with n = 11 the draw is reduced mod 10
  // and then 1 is added, giving 1 to 10; the 64 extra bits keep the bias of that reduction
  // negligible.
  bool ok = ctx != nullptr && n_minus_1 && BN_sub_word(n_minus_1.get(), 1) &&
            rng.Generate({bytes, size}) && BN_lebin2bn(bytes, static_cast<int>(size), out) &&
            BN_nnmod(out, out, n_minus_1.get(), ctx) && BN_add_word(out, 1);
  BN_CTX_free(ctx);
  return ok;
}

// The curve of a context that has its parameters (and, when asked, its base point).
int32_t CheckCurve(const CurveLock& ctx, bool need_base_point) {
  // An unknown handle gives CONTEXT, and a context with no parameters yet, or no base point when
  // one is needed, gives STATE.
  if (!ctx) return L4145_ERROR_CONTEXT;
  if (!ctx->curve || (need_base_point && !ctx->curve->HasBasePoint())) return L4145_ERROR_STATE;
  return L4145_OK;
}

int32_t WriteSignature(const BIGNUM* r, const BIGNUM* s, uint32_t length, uint8_t* signature,
                       uint32_t* signature_length) {
  // Always encodes into the context's signature length, which SignatureArguments checked against
  // the caller's buffer, and reports that length back.
  if (!EncodeSignature(r, s, {signature, length})) return L4145_ERROR_ARGUMENT;
  *signature_length = length;
  return L4145_OK;
}

int32_t SignatureArguments(const Curve4145Context& ctx, const L4145Number* private_key,
                           const uint8_t* hash, uint32_t hash_length, const uint8_t* signature,
                           const uint32_t* signature_length) {
  if (!ValidRecord(private_key) || hash == nullptr || hash_length == 0 || signature == nullptr ||
      signature_length == nullptr) {
    return L4145_ERROR_ARGUMENT;
  }
  // The caller's buffer size must be at least the context's signature length.
  return Result(*signature_length >= ctx.signature_length, L4145_ERROR_ARGUMENT);
}

template <class Body>
int32_t Guarded(Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return L4145_ERROR_MEMORY;
  } catch (...) {
    return L4145_ERROR_STATE;
  }
}

}  // namespace
}  // namespace quillon::lib4145

using namespace quillon::lib4145;

extern "C" {

// 0 means the context could not be made or registered.
L4145Context CreateContext4145RNG(void) {
  try {
    return RegisterContext(std::make_shared<Rng4145Context>());
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Reads kSBoxSize bytes of sbox, and a seed the generator rejects gives L4145_ERROR_ARGUMENT.
int32_t Init4145RNG(L4145Context rng, const uint8_t* seed, uint64_t time, const uint8_t* sbox,
                    const uint8_t* key) {
  return Guarded([&]() -> int32_t {
    RngLock ctx = LockContext<Rng4145Context>(rng);
    if (!ctx) return L4145_ERROR_CONTEXT;
    if (seed == nullptr || sbox == nullptr || key == nullptr) return L4145_ERROR_ARGUMENT;
    return Result(ctx->rng.Init(seed, time, {sbox, quillon::gost28147::kSBoxSize}, key),
                  L4145_ERROR_ARGUMENT);
  });
}

int32_t Generate4145RNG(L4145Context rng, uint8_t* buffer, uint32_t length) {
  return Guarded([&]() -> int32_t {
    RngLock ctx = LockContext<Rng4145Context>(rng);
    if (!ctx) return L4145_ERROR_CONTEXT;
    // A null buffer is allowed only when length is 0.
    if (buffer == nullptr && length > 0) return L4145_ERROR_ARGUMENT;
    // Calling before Init4145RNG returns L4145_ERROR_STATE.
    if (!ctx->rng.Seeded()) return L4145_ERROR_STATE;
    return Result(ctx->rng.Generate({buffer, length}), L4145_ERROR_STATE);
  });
}

L4145Context CreateContext4145(void) {
  try {
    return RegisterContext(std::make_shared<Curve4145Context>());
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// Checks only that the handles exist and never changes the context. A curve_id of -1 gives
// UNSUPPORTED, any other id gives ARGUMENT, and signature_length is ignored.
int32_t SetStdParameters4145(L4145Context curve, L4145Context rng, uint32_t signature_length,
                             int32_t curve_id) {
  (void)signature_length;
  return Guarded([&]() -> int32_t {
    CurveLock ctx = LockContext<Curve4145Context>(curve);
    if (!ctx) return L4145_ERROR_CONTEXT;
    // The rng handle is optional (0); a non-zero one must be known, though its lock is released at
    // once and the generator is not used.
    if (rng != 0 && !LockContext<Rng4145Context>(rng)) return L4145_ERROR_CONTEXT;
    if (curve_id == -1) return L4145_ERROR_UNSUPPORTED;
    return L4145_ERROR_ARGUMENT;
  });
}

int32_t SetExtParameters4145(L4145Context curve, L4145Context rng, uint32_t signature_length,
                             uint32_t m, uint32_t k1, uint32_t k2, uint32_t k3, uint32_t a,
                             const L4145Number* b, const L4145Number* n,
                             const L4145Point* base_point) {
  return Guarded([&]() -> int32_t {
    CurveLock ctx = LockContext<Curve4145Context>(curve);
    if (!ctx) return L4145_ERROR_CONTEXT;
    if (rng != 0 && !LockContext<Rng4145Context>(rng)) return L4145_ERROR_CONTEXT;
    if (!ValidRecord(b) || !ValidRecord(n)) return L4145_ERROR_ARGUMENT;
    // All three k values at 0 are refused as unsupported.
    if (k1 == 0 && k2 == 0 && k3 == 0) return L4145_ERROR_UNSUPPORTED;
    // Each value is bounded before it is cast to int.
    if (m > 0xFFFF || k1 > 0xFFFF || k2 > 0xFFFF || k3 > 0xFFFF) return L4145_ERROR_PARAMETERS;
    const std::optional<BinaryField> field = BinaryField::Create(
        static_cast<int>(m), static_cast<int>(k1), static_cast<int>(k2), static_cast<int>(k3));
    if (!field) return L4145_ERROR_PARAMETERS;
    FieldElement coefficient;
    // a must be 0 or 1, and b must be an element of the new field.
    if (a > 1 || ReadField(*field, b, coefficient, L4145_ERROR_PARAMETERS) != L4145_OK) {
      return L4145_ERROR_PARAMETERS;
    }
    const BnPtr order = ReadNumber(n);
    if (!order) return L4145_ERROR_MEMORY;
    // Create requires an odd prime n whose bit length is above m/2 + 2 and at most m. For m = 163
    // that means 84 to 163 bits.
    std::optional<BinaryCurve> candidate =
        BinaryCurve::Create(*field, static_cast<int>(a), coefficient, order.get());
    if (!candidate) return L4145_ERROR_PARAMETERS;

    const uint32_t half = static_cast<uint32_t>(candidate->OrderBytes());
    // A length of 0 means twice OrderBytes(). For example, when OrderBytes() is 21, 0 becomes 42,
    // while 43 (odd) and 40 (too short) are refused.
    if (signature_length == 0) signature_length = 2 * half;
    if (signature_length % 2 != 0 || signature_length < 2 * half ||
        signature_length > kMaxSignatureLength) {
      return L4145_ERROR_ARGUMENT;
    }
    // The optional base point must lie on the new curve, and n times it must be the point at
    // infinity. On any failure the context keeps its previous curve, because nothing is stored
    // until every check passes.
    if (base_point != nullptr) {
      AffinePoint g;
      const int32_t rc = ReadPoint(*candidate, base_point, g);
      if (rc != L4145_OK) return rc;
      if (!candidate->SetBasePoint(g)) return L4145_ERROR_POINT;
    }
    ctx->curve = std::move(candidate);
    ctx->signature_length = signature_length;
    return L4145_OK;
  });
}

// reserved must be 0, and a rejected point leaves any earlier base point in place.
int32_t SetBasePoint4145(L4145Context curve, const L4145Point* point, uint32_t reserved) {
  return Guarded([&]() -> int32_t {
    CurveLock ctx = LockContext<Curve4145Context>(curve);
    if (const int32_t rc = CheckCurve(ctx, false); rc != L4145_OK) return rc;
    if (reserved != 0) return L4145_ERROR_ARGUMENT;
    AffinePoint g;
    if (const int32_t rc = ReadPoint(*ctx->curve, point, g); rc != L4145_OK) return rc;
    return Result(ctx->curve->SetBasePoint(g), L4145_ERROR_POINT);
  });
}

// Draws random x values, decompresses each one, and offers the point and its doublings to
// SetBasePoint until one has order n. The first accepted point is stored and written to `point`.
int32_t MakeBasePoint4145(L4145Context curve, L4145Context rng, L4145Point* point) {
  return Guarded([&]() -> int32_t {
    CurveLock ctx = LockContext<Curve4145Context>(curve);
    if (const int32_t rc = CheckCurve(ctx, false); rc != L4145_OK) return rc;
    RngLock generator = LockContext<Rng4145Context>(rng);
    if (!generator) return L4145_ERROR_CONTEXT;
    if (point == nullptr) return L4145_ERROR_ARGUMENT;
    if (!generator->rng.Seeded()) return L4145_ERROR_STATE;
    BinaryCurve& c = *ctx->curve;
    const BinaryField& f = c.Field();
    for (int attempt = 0; attempt < kBasePointAttempts; ++attempt) {
      uint8_t bytes[kMaxFieldWords * 8] = {};
      if (!generator->rng.Generate({bytes, static_cast<size_t>(f.Bytes())})) {
        return L4145_ERROR_STATE;
      }
      // Clears the bits of the top byte at degree m and above. For example, with m = 163 there are
      // 21 bytes and 163 % 8 = 3, so byte 20 is masked with 0x07.
      if (f.Degree() % 8 != 0)
        bytes[f.Bytes() - 1] &= static_cast<uint8_t>((1 << (f.Degree() % 8)) - 1);
      FieldElement x;
      AffinePoint p;
      if (!f.FromBytes({bytes, static_cast<size_t>(f.Bytes())}, x) || !c.Decompress(x, p)) continue;
      // Decompressed points are halves of points; doubling clears the rest of a 2-power
      // cofactor.
      for (int doubling = 0; doubling < 4 && !p.infinity; ++doubling) {
        if (c.SetBasePoint(p)) {
          WritePoint(f, p, point);
          return L4145_OK;
        }
        p = c.Double(p);
      }
    }
    return L4145_ERROR_PARAMETERS;
  });
}

int32_t CompressPoint4145(L4145Context curve, const L4145Point* point, L4145Number* compressed) {
  return Guarded([&]() -> int32_t {
    CurveLock ctx = LockContext<Curve4145Context>(curve);
    if (const int32_t rc = CheckCurve(ctx, false); rc != L4145_OK) return rc;
    if (compressed == nullptr) return L4145_ERROR_ARGUMENT;
    AffinePoint p;
    if (const int32_t rc = ReadPoint(*ctx->curve, point, p); rc != L4145_OK) return rc;
    FieldElement c;
    if (!ctx->curve->Compress(p, c)) return L4145_ERROR_POINT;
    WriteField(ctx->curve->Field(), c, compressed);
    return L4145_OK;
  });
}

// A compressed value that is not below degree m gives POINT, and so does one that does not
// decompress to a curve point.
int32_t DecompressPoint4145(L4145Context curve, const L4145Number* compressed, L4145Point* point) {
  return Guarded([&]() -> int32_t {
    CurveLock ctx = LockContext<Curve4145Context>(curve);
    if (const int32_t rc = CheckCurve(ctx, false); rc != L4145_OK) return rc;
    if (point == nullptr) return L4145_ERROR_ARGUMENT;
    FieldElement c;
    if (const int32_t rc = ReadField(ctx->curve->Field(), compressed, c, L4145_ERROR_POINT);
        rc != L4145_OK) {
      return rc;
    }
    AffinePoint p;
    if (!ctx->curve->Decompress(c, p)) return L4145_ERROR_POINT;
    WritePoint(ctx->curve->Field(), p, point);
    return L4145_OK;
  });
}

// With an rng, a new private key in [1, n - 1] is drawn and written with OrderBytes() bytes.
// Without one, the caller's key is read, and q is then computed from the key.
int32_t MakePublicKey4145(L4145Context curve, L4145Context rng, L4145Number* private_key,
                          L4145Point* public_key) {
  return Guarded([&]() -> int32_t {
    CurveLock ctx = LockContext<Curve4145Context>(curve);
    if (const int32_t rc = CheckCurve(ctx, true); rc != L4145_OK) return rc;
    if (private_key == nullptr || public_key == nullptr) return L4145_ERROR_ARGUMENT;
    const BinaryCurve& c = *ctx->curve;
    BnPtr d(BN_secure_new());
    if (!d) return L4145_ERROR_MEMORY;
    BN_set_flags(d.get(), BN_FLG_CONSTTIME);
    if (rng != 0) {
      RngLock generator = LockContext<Rng4145Context>(rng);
      if (!generator) return L4145_ERROR_CONTEXT;
      if (!generator->rng.Seeded()) return L4145_ERROR_STATE;
      if (!RandomBelowOrder(generator->rng, c.Order(), d.get()) ||
          !WriteNumber(d.get(), c.OrderBytes(), private_key)) {
        // A failed draw or write is reported as MEMORY.
        return L4145_ERROR_MEMORY;
      }
    } else {
      if (!ValidRecord(private_key)) return L4145_ERROR_ARGUMENT;
      if (!BN_lebin2bn(private_key->bytes, static_cast<int>(private_key->length), d.get())) {
        return L4145_ERROR_MEMORY;
      }
    }
    AffinePoint q;
    // A key that MakePublicKey rejects gives ARGUMENT, and public_key is left unwritten.
    if (!MakePublicKey(c, d.get(), q)) return L4145_ERROR_ARGUMENT;
    WritePoint(c.Field(), q, public_key);
    return L4145_OK;
  });
}

int32_t MakeSignature4145(L4145Context curve, L4145Context rng, const L4145Number* private_key,
                          const uint8_t* hash, uint32_t hash_length, uint8_t* signature,
                          uint32_t* signature_length) {
  return Guarded([&]() -> int32_t {
    CurveLock ctx = LockContext<Curve4145Context>(curve);
    if (const int32_t rc = CheckCurve(ctx, true); rc != L4145_OK) return rc;
    // Here the generator is required, unlike in MakePublicKey4145.
    RngLock generator = LockContext<Rng4145Context>(rng);
    if (!generator) return L4145_ERROR_CONTEXT;
    if (const int32_t rc =
            SignatureArguments(*ctx, private_key, hash, hash_length, signature, signature_length);
        rc != L4145_OK) {
      return rc;
    }
    if (!generator->rng.Seeded()) return L4145_ERROR_STATE;
    const BinaryCurve& c = *ctx->curve;
    BnPtr d(BN_secure_new()), e(BN_secure_new()), r(BN_new()), s(BN_new());
    if (!d || !e || !r || !s) return L4145_ERROR_MEMORY;
    BN_set_flags(d.get(), BN_FLG_CONSTTIME);
    BN_set_flags(e.get(), BN_FLG_CONSTTIME);
    if (!BN_lebin2bn(private_key->bytes, static_cast<int>(private_key->length), d.get())) {
      return L4145_ERROR_MEMORY;
    }
    // kRetry draws a fresh nonce, up to kSignAttempts times, and STATE is returned once every
    // attempt has asked for a retry.
    for (int attempt = 0; attempt < kSignAttempts; ++attempt) {
      if (!RandomBelowOrder(generator->rng, c.Order(), e.get())) return L4145_ERROR_MEMORY;
      const std::span<const uint8_t> h(hash, hash_length);
      switch (SignWithNonce(c, d.get(), h, e.get(), r.get(), s.get())) {
        case SignOutcome::kSigned:
          return WriteSignature(r.get(), s.get(), ctx->signature_length, signature,
                                signature_length);
        case SignOutcome::kRetry:
          continue;
        case SignOutcome::kFailed:
          return L4145_ERROR_ARGUMENT;
      }
    }
    return L4145_ERROR_STATE;
  });
}

// Signs with the caller's nonce. Because no new nonce can be drawn here, a retry outcome is
// returned as L4145_ERROR_NONCE.
int32_t MakeSignatureWithNonce4145(L4145Context curve, const L4145Number* private_key,
                                   const L4145Number* nonce, const uint8_t* hash,
                                   uint32_t hash_length, uint8_t* signature,
                                   uint32_t* signature_length) {
  return Guarded([&]() -> int32_t {
    CurveLock ctx = LockContext<Curve4145Context>(curve);
    if (const int32_t rc = CheckCurve(ctx, true); rc != L4145_OK) return rc;
    if (const int32_t rc =
            SignatureArguments(*ctx, private_key, hash, hash_length, signature, signature_length);
        rc != L4145_OK) {
      return rc;
    }
    if (!ValidRecord(nonce)) return L4145_ERROR_ARGUMENT;
    BnPtr d(BN_secure_new()), e(BN_secure_new()), r(BN_new()), s(BN_new());
    if (!d || !e || !r || !s) return L4145_ERROR_MEMORY;
    BN_set_flags(d.get(), BN_FLG_CONSTTIME);
    BN_set_flags(e.get(), BN_FLG_CONSTTIME);
    if (!BN_lebin2bn(private_key->bytes, static_cast<int>(private_key->length), d.get()) ||
        !BN_lebin2bn(nonce->bytes, static_cast<int>(nonce->length), e.get())) {
      return L4145_ERROR_MEMORY;
    }
    switch (SignWithNonce(*ctx->curve, d.get(), {hash, hash_length}, e.get(), r.get(), s.get())) {
      case SignOutcome::kSigned:
        return WriteSignature(r.get(), s.get(), ctx->signature_length, signature, signature_length);
      case SignOutcome::kRetry:
        return L4145_ERROR_NONCE;
      case SignOutcome::kFailed:
        break;
    }
    return L4145_ERROR_ARGUMENT;
  });
}

int32_t TestSignature4145(L4145Context curve, const L4145Point* public_key, const uint8_t* hash,
                          uint32_t hash_length, const uint8_t* signature,
                          uint32_t signature_length) {
  return Guarded([&]() -> int32_t {
    CurveLock ctx = LockContext<Curve4145Context>(curve);
    if (const int32_t rc = CheckCurve(ctx, true); rc != L4145_OK) return rc;
    // The signature length must be even, non-zero and at most kMaxSignatureLength; it need not
    // equal the context's own length.
    if (hash == nullptr || hash_length == 0 || signature == nullptr || signature_length == 0 ||
        signature_length % 2 != 0 || signature_length > kMaxSignatureLength) {
      return L4145_ERROR_ARGUMENT;
    }
    const BinaryCurve& c = *ctx->curve;
    AffinePoint q;
    if (const int32_t rc = ReadPoint(c, public_key, q); rc != L4145_OK) return rc;
    // A public key with x = 0 is refused even though it passed the curve check.
    if (c.Field().IsZero(q.x)) return L4145_ERROR_POINT;
    BnPtr r(BN_new()), s(BN_new());
    if (!r || !s) return L4145_ERROR_MEMORY;
    // A decoding failure is reported as MEMORY.
    if (!DecodeSignature({signature, signature_length}, r.get(), s.get())) {
      return L4145_ERROR_MEMORY;
    }
    return Result(Verify(c, q, {hash, hash_length}, r.get(), s.get()), L4145_ERROR_SIGNATURE);
  });
}

// Each of the four asymmetric-encryption exports returns L4145_ERROR_UNSUPPORTED, whatever it is
// given.
int32_t PlainBlockSizeA4145(L4145Context, uint32_t*) {
  return L4145_ERROR_UNSUPPORTED;
}

int32_t EncryptedBlockSizeA4145(L4145Context, uint32_t*) {
  return L4145_ERROR_UNSUPPORTED;
}

int32_t EncryptA4145(L4145Context, L4145Context, const L4145Point*, const uint8_t*, uint32_t,
                     uint8_t*, uint32_t*) {
  return L4145_ERROR_UNSUPPORTED;
}

int32_t DecryptA4145(L4145Context, const L4145Number*, const uint8_t*, uint32_t, uint8_t*,
                     uint32_t*) {
  return L4145_ERROR_UNSUPPORTED;
}

}  // extern "C"

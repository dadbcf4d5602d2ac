/* The curve and hash library "lib4145.so": GOST 34.311-95 hashing and DSTU 4145-2002 curve
 * operations. It is loaded by name at run time and every export is found by its exact name.
 *
 * Conventions of every export:
 *  - Contexts are pointer-sized handles (L4145Context); 0 is never a valid handle. A handle is a
 *    number, not an address: an unknown, deleted or forged handle, or one of another context kind,
 *    makes an export return L4145_ERROR_CONTEXT and never crashes the caller.
 *  - Results are int32_t: L4145_OK (0) for success, otherwise one of the L4145_ERROR_ codes.
 *  - Lengths are 32-bit byte counts. A null address is accepted only where stated.
 *  - One context may be used from any thread; calls on the same context are serialised.
 *  - Contexts hold intermediate values and keys; DeleteCryptoContext wipes them.
 *
 * Every export is declared here with L4145_API (the library hides everything else). */
#pragma once

#include <stdint.h>

#define L4145_API __attribute__((visibility("default")))

typedef uintptr_t L4145Context;

enum {
  L4145_OK = 0,
  L4145_ERROR_CONTEXT = 1,  /* unknown handle, or a context of another kind */
  L4145_ERROR_ARGUMENT = 2, /* null address, bad length, malformed table or value */
  L4145_ERROR_STATE = 3,    /* the call does not fit the context's state (e.g. data before Init) */
  L4145_ERROR_MEMORY = 4    /* the context could not be created */
};

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Every context kind ---- */

/* Releases a context of any kind and wipes what it held. L4145_ERROR_CONTEXT when the handle is
 * unknown (also a second delete of the same handle). */
L4145_API int32_t DeleteCryptoContext(L4145Context context);

/* ---- GOST 34.311-95 hash (the GOST R 34.11-94 construction) ----
 *
 * The message is read as a sequence of 256-bit little-endian numbers (its first byte is the least
 * significant byte of the first block), and the hash is delivered as the 32 little-endian bytes of
 * the final 256-bit state: for the test substitution table and a zero start vector the hash of
 * the empty message is ce85b99c...49490f8d in that order. A context starts with the test table
 * (1.2.643.2.2.30.0) and must be initialised before data is appended. */

/* A new hash context, or 0 when none can be created. */
L4145_API L4145Context CreateContext34311(void);

/* sbox: 128 bytes, one 4-bit entry (0..15) per byte, 8 rows of 16, row k = substitution block k
 * (block 1 acts on the lowest four bits of a round input). L4145_ERROR_ARGUMENT for a null
 * address or an entry above 15 (the table is then unchanged). The table serves the blocks
 * processed after the call: set it before Init34311. */
L4145_API int32_t SetSBox34311(L4145Context context, const uint8_t* sbox);

/* Starts a new hash. start_vector: the 32-byte initial hash value in the byte order of the result,
 * or null for the library's default start vector, which is zero. Valid in any state. */
L4145_API int32_t Init34311(L4145Context context, const uint8_t* start_vector);

/* Absorbs length bytes at data; may be called any number of times between Init34311 and
 * GetHash34311. data may be null only when length is 0. L4145_ERROR_STATE before Init34311 and
 * after GetHash34311. */
L4145_API int32_t AppendMessage34311(L4145Context context, const uint8_t* data, uint32_t length);

/* Finishes the hash and writes its 32 bytes to hash. length: the size of the buffer at hash, at
 * least 32 (L4145_ERROR_ARGUMENT otherwise); exactly 32 bytes are written. Asking again before the
 * next Init34311 gives the same hash; L4145_ERROR_STATE before Init34311. */
L4145_API int32_t GetHash34311(L4145Context context, uint8_t* hash, uint32_t length);

/* ==== DSTU 4145-2002 ==========================================================================
 *
 * Curves y^2 + xy = x^3 + A x^2 + B over GF(2^m) in polynomial basis (odd m from 163 to 571,
 * reduction polynomial t^m + t^k1 + 1 or t^m + t^k1 + t^k2 + t^k3 + 1 with m - k1 >= 64), with a
 * base point P of prime order n. Optimal normal bases and the library's own 571-bit curve are not
 * implemented (L4145_ERROR_UNSUPPORTED).
 *
 * Numbers and field elements travel in L4145Number records: a byte count (at most 72) and the
 * value least significant byte first; a record longer than 72 bytes is L4145_ERROR_ARGUMENT.
 * Records written by the library hold ceil(m / 8) bytes for field elements and the byte length of
 * n for integers, the unused bytes zero. A point is two records, x then y; the point at infinity
 * is never passed.
 *
 * The conventions of the standard as other implementations use them: the hash is read as a
 * little-endian integer, cut to m bits and taken as the field element h (1 when that is zero);
 * the public key is Q = -dP; a compressed point is x with its bit 0 replaced by the trace of
 * y / x; a signature is r then s, each little-endian over half the signature length, with
 * F = eP for a random 0 < e < n, r = h * x(F) in the field cut to (bit length of n) - 1 bits and
 * s = (e + d r) mod n. */

#define L4145_MAX_NUMBER_BYTES 72

typedef struct {
  uint32_t length;
  uint8_t bytes[L4145_MAX_NUMBER_BYTES];
} L4145Number;

typedef struct {
  L4145Number x;
  L4145Number y;
} L4145Point;

enum {
  L4145_ERROR_UNSUPPORTED = 16, /* a curve, basis or operation this library does not implement */
  L4145_ERROR_PARAMETERS = 17, /* curve parameters refused: field, coefficient, order (not prime) */
  L4145_ERROR_POINT = 18,      /* not a point of the curve, or not of the base point's group */
  L4145_ERROR_SIGNATURE = 19,  /* the signature does not verify */
  L4145_ERROR_NONCE = 20       /* MakeSignatureWithNonce4145: this nonce gives r or s = 0 */
};

/* ---- Generator ----
 * GOST 28147-89 in counter mode, keyed and started from the bytes given to Init4145RNG; the key
 * and counter are renewed after every request. */

/* A new, unseeded generator context, or 0. */
L4145_API L4145Context CreateContext4145RNG(void);

/* Seeds the generator: seed (8 bytes), time (any 64-bit value, e.g. 100-nanosecond units), sbox
 * (128 bytes, one 4-bit entry per byte as for SetSBox34311) and key (32 bytes). May be called again
 * to reseed. L4145_ERROR_ARGUMENT for a null address or an invalid table. */
L4145_API int32_t Init4145RNG(L4145Context rng, const uint8_t* seed, uint64_t time,
                              const uint8_t* sbox, const uint8_t* key);

/* Fills length bytes at buffer (null only with length 0). L4145_ERROR_STATE before Init4145RNG. */
L4145_API int32_t Generate4145RNG(L4145Context rng, uint8_t* buffer, uint32_t length);

/* ---- Curve set-up ---- */

/* A new curve context without parameters, or 0. */
L4145_API L4145Context CreateContext4145(void);

/* Sets up curves of the library's own table: curve_id -1 is the 571-bit curve of the standard,
 * which this library does not have (L4145_ERROR_UNSUPPORTED); other values L4145_ERROR_ARGUMENT. */
L4145_API int32_t SetStdParameters4145(L4145Context curve, L4145Context rng,
                                       uint32_t signature_length, int32_t curve_id);

/* Sets up an explicit curve. rng: a generator context or 0 (not used by the set-up itself).
 * signature_length: the length in bytes of the signatures MakeSignature4145 writes, even, at
 * least twice the byte length of n and at most 144; 0 means twice the byte length of n.
 * m, k1, k2, k3: the reduction polynomial, terms descending (a trinomial passes k2 = k3 = 0; all
 * three 0, no polynomial, is a normal basis: L4145_ERROR_UNSUPPORTED). Other fields than odd m in
 * [163, 571] with m - k1 >= 64 are L4145_ERROR_PARAMETERS. a: 0 or 1. b, n: the coefficient B and
 * the order n (an odd prime with m / 2 + 2 < bits(n) <= m). base_point: null, or the base point to
 * install as SetBasePoint4145 would. On failure the context keeps what it had. */
L4145_API int32_t SetExtParameters4145(L4145Context curve, L4145Context rng,
                                       uint32_t signature_length, uint32_t m, uint32_t k1,
                                       uint32_t k2, uint32_t k3, uint32_t a, const L4145Number* b,
                                       const L4145Number* n, const L4145Point* base_point);

/* Installs the base point after checking that it lies on the curve, has x != 0 and n P = O
 * (L4145_ERROR_POINT otherwise). reserved must be 0. L4145_ERROR_STATE before the parameters. */
L4145_API int32_t SetBasePoint4145(L4145Context curve, const L4145Point* point, uint32_t reserved);

/* Draws a random point of order n (for curves whose cofactor is a power of two up to 16),
 * installs it as the base point and writes it to point. */
L4145_API int32_t MakeBasePoint4145(L4145Context curve, L4145Context rng, L4145Point* point);

/* ---- Points ---- */

/* The compressed form of a point of the curve (L4145_ERROR_POINT for a point off the curve). */
L4145_API int32_t CompressPoint4145(L4145Context curve, const L4145Point* point,
                                    L4145Number* compressed);

/* The point of a compressed form: x gets the bit 0 that makes its trace that of A, y is the root
 * whose y / x has the trace given by bit 0 of the compressed form. L4145_ERROR_POINT when no point
 * of the curve has that x, and for x = 0 (the point of order 2). */
L4145_API int32_t DecompressPoint4145(L4145Context curve, const L4145Number* compressed,
                                      L4145Point* point);

/* ---- Keys and signatures (need the base point; L4145_ERROR_STATE without it) ---- */

/* Q = -dP. With rng = 0 the private key d is read from private_key and must satisfy 0 < d < n
 * (L4145_ERROR_ARGUMENT otherwise); with a generator context a fresh d is drawn from it and
 * written to private_key first (key generation). */
L4145_API int32_t MakePublicKey4145(L4145Context curve, L4145Context rng, L4145Number* private_key,
                                    L4145Point* public_key);

/* Signs hash (hash_length > 0 bytes) with the private key d, the nonce e drawn from the seeded
 * generator rng. signature_length: in, the size of the buffer at signature (at least the curve's
 * signature length); out, the bytes written (the curve's signature length). */
L4145_API int32_t MakeSignature4145(L4145Context curve, L4145Context rng,
                                    const L4145Number* private_key, const uint8_t* hash,
                                    uint32_t hash_length, uint8_t* signature,
                                    uint32_t* signature_length);

/* MakeSignature4145 with the caller's nonce 0 < e < n instead of one from a generator, for
 * known-answer tests. A nonce used for two different hashes gives the private key away.
 * L4145_ERROR_NONCE when this e gives r = 0 or s = 0. */
L4145_API int32_t MakeSignatureWithNonce4145(L4145Context curve, const L4145Number* private_key,
                                             const L4145Number* nonce, const uint8_t* hash,
                                             uint32_t hash_length, uint8_t* signature,
                                             uint32_t* signature_length);

/* L4145_OK when signature (an even number of bytes, at most 144, halves r and s) is a valid
 * signature of hash under public_key; L4145_ERROR_SIGNATURE when it is not; L4145_ERROR_POINT
 * for a public key off the curve. */
L4145_API int32_t TestSignature4145(L4145Context curve, const L4145Point* public_key,
                                    const uint8_t* hash, uint32_t hash_length,
                                    const uint8_t* signature, uint32_t signature_length);

/* ---- Asymmetric encryption: not implemented, every call returns L4145_ERROR_UNSUPPORTED ---- */

L4145_API int32_t PlainBlockSizeA4145(L4145Context curve, uint32_t* size);
L4145_API int32_t EncryptedBlockSizeA4145(L4145Context curve, uint32_t* size);
L4145_API int32_t EncryptA4145(L4145Context curve, L4145Context rng, const L4145Point* public_key,
                               const uint8_t* plain, uint32_t plain_length, uint8_t* encrypted,
                               uint32_t* encrypted_length);
L4145_API int32_t DecryptA4145(L4145Context curve, const L4145Number* private_key,
                               const uint8_t* encrypted, uint32_t encrypted_length, uint8_t* plain,
                               uint32_t* plain_length);

/* ==== end of DSTU 4145-2002 ====================================================================
 */

#ifdef __cplusplus
}
#endif

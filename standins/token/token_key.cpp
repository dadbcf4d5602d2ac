/*
 * Computes a token's public key and signs hashes with its private key through the lib4145 library,
 * on the curve the token record describes. Both entry points create a library context and load the
 * curve and base point into it with SetUpCurve. ToNumber turns big-endian inputs into the
 * library's least-significant-first numbers, and ToTokenOrder turns results back into the token's
 * byte order. SignHash also creates a random generator context, seeded from OpenSSL random bytes
 * and the current time. The private key copied into a library number is wiped after the library
 * calls, whether they succeeded or not.
 */
#include "token_key.h"

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>

#include "crypto/gost/gost28147_engine.h"
#include "crypto/gost/lib4145.h"

namespace quillon::token {

namespace {

// Owns one library context handle and deletes it on destruction unless it is 0, the value creation
// results are checked against; copying is deleted so each handle is deleted only once.
class Context {
 public:
  explicit Context(L4145Context context) : context_(context) {}
  ~Context() {
    if (context_ != 0) DeleteCryptoContext(context_);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  L4145Context get() const { return context_; }

 private:
  L4145Context context_;
};

// Most significant byte first in, the library's order (least significant first) out.
bool ToNumber(std::span<const uint8_t> big_endian, L4145Number& number) {
  // Refuses input that would not fit into number.bytes, so reverse_copy never writes past it.
  if (big_endian.size() > L4145_MAX_NUMBER_BYTES) return false;
  // Zeroes the whole number first, so bytes above length stay zero.
  number = L4145Number{};
  number.length = static_cast<uint32_t>(big_endian.size());
  // Example: {0x01, 0x02, 0x03} becomes bytes[0] = 0x03, bytes[1] = 0x02, bytes[2] = 0x01, with
  // length 3.
  std::reverse_copy(big_endian.begin(), big_endian.end(), number.bytes);
  return true;
}

// Loads the token's curve and base point into curve.
bool SetUpCurve(const TokenRecord& token, const Context& curve) {
  const TokenCurve& c = token.curve;
  L4145Number b{}, n{}, base{};
  L4145Point point{};
  // Short-circuits at the first failed step, so the curve parameters are set before the base point
  // is decompressed on that curve, and the point becomes the base only after that.
  return curve.get() != 0 && ToNumber(c.b, b) && ToNumber(c.n, n) && ToNumber(c.base_point, base) &&
         SetExtParameters4145(curve.get(), 0, 0, c.m, c.k1, c.k2, c.k3, c.a, &b, &n, nullptr) ==
             L4145_OK &&
         DecompressPoint4145(curve.get(), &base, &point) == L4145_OK &&
         SetBasePoint4145(curve.get(), &point, 0) == L4145_OK;
}

void ToTokenOrder(const TokenRecord& token, uint8_t* bytes, size_t size) {
  // Library output is least significant byte first; tokens marked big_endian get it reversed in
  // place.
  if (token.big_endian) std::reverse(bytes, bytes + size);
}

}  // namespace

bool ComputePublicKey(const TokenRecord& token, const SecretBytes& private_key,
                      std::vector<uint8_t>& public_key) {
  Context curve(CreateContext4145());
  L4145Number key{};
  L4145Point point{};
  L4145Number compressed{};
  const bool ok = SetUpCurve(token, curve) && ToNumber(private_key.span(), key) &&
                  MakePublicKey4145(curve.get(), 0, &key, &point) == L4145_OK &&
                  CompressPoint4145(curve.get(), &point, &compressed) == L4145_OK;
  // Runs on both paths, before the early return, so a failed step still wipes the key.
  Wipe(key);
  if (!ok) return false;
  ToTokenOrder(token, compressed.bytes, compressed.length);
  public_key.assign(compressed.bytes, compressed.bytes + compressed.length);
  return true;
}

bool SignHash(const TokenRecord& token, const SecretBytes& private_key,
              std::span<const uint8_t> hash, std::vector<uint8_t>& signature) {
  Context curve(CreateContext4145());
  Context rng(CreateContext4145RNG());
  uint8_t seed[8 + 32];
  if (rng.get() == 0 || RAND_bytes(seed, sizeof seed) != 1) return false;
  // Current time in 100-nanosecond units since the system clock's epoch, passed with the seed to
  // the generator's initialisation.
  const uint64_t now = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch() /
                                             std::chrono::nanoseconds(100));
  L4145Number key{};
  uint8_t value[2 * L4145_MAX_NUMBER_BYTES];
  // Starts at the buffer's capacity; after the call it is checked against sizeof value again
  // before the bytes are used.
  uint32_t length = sizeof value;
  const bool ok =
      Init4145RNG(rng.get(), seed, now, gost28147::kTestSBox.data(), seed + 8) == L4145_OK &&
      SetUpCurve(token, curve) && ToNumber(private_key.span(), key) &&
      MakeSignature4145(curve.get(), rng.get(), &key, hash.data(),
                        static_cast<uint32_t>(hash.size()), value, &length) == L4145_OK;
  Wipe(seed);
  Wipe(key);
  if (!ok || length > sizeof value) return false;
  ToTokenOrder(token, value, length);
  // DER OCTET STRING: at most 144 bytes of content, so one or two length octets.
  signature.clear();
  signature.push_back(0x04);
  // Lengths of 128 and up need the long form, 0x81 then one length byte; e.g. 64 gives 04 40, 144
  // gives 04 81 90.
  if (length >= 0x80) signature.push_back(0x81);
  signature.push_back(static_cast<uint8_t>(length));
  signature.insert(signature.end(), value, value + length);
  Wipe(value);
  return true;
}

}  // namespace quillon::token

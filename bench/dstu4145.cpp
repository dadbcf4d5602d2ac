// DSTU 4145 signing and verification of the curve library on the 257-bit recommended curve,
// against OpenSSL's ECDSA on the binary Koblitz curves of 233 and 283 bits; the counters give
// operations per second.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_input.h"

#include "ackseal/asn1/big_integer.h"
#include "ackseal/gostcrypto/dstu4145_curves.h"
#include "crypto/gost/lib4145.h"

namespace {

using quillon::ackseal::BigInteger;
using quillon::ackseal::FindDstu4145Curve;

// Converts a hex string through BigInteger into its big-endian bytes, then copies them reversed so
// the least significant byte lands first in number.bytes. A big-endian result {0x01, 0x02} becomes
// bytes {0x02, 0x01} with length 2. number.bytes must have room for be.size() bytes.
L4145Number Number(const char* hex) {
  const quillon::ackseal::ByteBuffer be = BigInteger::FromHex(hex).ToBytes();
  L4145Number number{};
  number.length = static_cast<uint32_t>(be.size());
  std::reverse_copy(be.begin(), be.end(), number.bytes);
  return number;
}

// The 257-bit curve with a seeded generator and a key pair.
struct Dstu4145Setup {
  // Both contexts are released together in the destructor through DeleteCryptoContext.
  L4145Context curve = CreateContext4145();
  L4145Context rng = CreateContext4145RNG();
  // d and q start zeroed and are filled by MakePublicKey4145 in the constructor.
  L4145Number d{};
  L4145Point q{};
  // Same length and seed as the digest in OpenSslEcdsa, so both sides sign identical 32 bytes.
  std::vector<uint8_t> hash = quillon::bench::PseudoRandomBytes(32, 4145);

  Dstu4145Setup() {
    const auto* c = FindDstu4145Curve(257, quillon::ackseal::kBasisPolynomial);
    const std::vector<uint8_t> seed = quillon::bench::PseudoRandomBytes(40, 1);
    std::vector<uint8_t> sbox(128);
    // Each entry is i * 7 % 16, so every value lies in 0..15; for example i = 3 gives 21 % 16 = 5.
    for (size_t i = 0; i < sbox.size(); ++i) sbox[i] = static_cast<uint8_t>(i * 7 % 16);
    const L4145Number b = Number(c->b), n = Number(c->n);
    const L4145Point g{Number(c->x), Number(c->y)};
    // The generator is initialised first because the curve set-up and key generation both take
    // rng. Any failure aborts the process, since no benchmark can run without a key pair.
    if (Init4145RNG(rng, seed.data(), 1, sbox.data(), seed.data() + 8) != L4145_OK ||
        SetExtParameters4145(curve, rng, 0, 257, 12, 0, 0, 0, &b, &n, &g) != L4145_OK ||
        MakePublicKey4145(curve, rng, &d, &q) != L4145_OK) {
      std::abort();
    }
  }
  ~Dstu4145Setup() {
    DeleteCryptoContext(curve);
    DeleteCryptoContext(rng);
  }
};

void Dstu4145Sign257(benchmark::State& state) {
  Dstu4145Setup s;
  uint8_t signature[144];
  for (auto _ : state) {
    // Reset on every pass, so each call sees the full 144-byte capacity whatever an earlier call
    // stored through the pointer.
    uint32_t length = sizeof signature;
    if (MakeSignature4145(s.curve, s.rng, &s.d, s.hash.data(), 32, signature, &length) !=
        L4145_OK) {
      state.SkipWithError("MakeSignature4145 failed");
      break;
    }
    benchmark::DoNotOptimize(signature);
  }
  // kIsRate divides the iteration count by the elapsed seconds, giving signatures per second.
  state.counters["ops/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Dstu4145Verify257(benchmark::State& state) {
  Dstu4145Setup s;
  uint8_t signature[144];
  uint32_t length = sizeof signature;
  // The signature is made once, outside the timed loop; each pass then checks that same signature
  // and length against q.
  if (MakeSignature4145(s.curve, s.rng, &s.d, s.hash.data(), 32, signature, &length) != L4145_OK) {
    state.SkipWithError("MakeSignature4145 failed");
    return;
  }
  for (auto _ : state) {
    if (TestSignature4145(s.curve, &s.q, s.hash.data(), 32, signature, length) != L4145_OK) {
      state.SkipWithError("TestSignature4145 failed");
      break;
    }
  }
  state.counters["ops/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxDeleter {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};

// ECDSA over a 32-byte digest with a fresh key on the named curve.
void OpenSslEcdsa(benchmark::State& state, const char* curve, bool verify) {
  // A fresh EC key on the named curve. The const_cast matches the char* argument the variadic call
  // takes.
  std::unique_ptr<EVP_PKEY, PkeyDeleter> key(
      EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", const_cast<char*>(curve)));
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  const std::vector<uint8_t> hash = quillon::bench::PseudoRandomBytes(32, 4145);
  unsigned char signature[256];
  size_t length = sizeof signature;
  // Signing runs even when verifying, so the loop has a signature to check. The same context is
  // then re-initialised for verification.
  if (!key || !ctx || EVP_PKEY_sign_init(ctx.get()) <= 0 ||
      EVP_PKEY_sign(ctx.get(), signature, &length, hash.data(), hash.size()) <= 0 ||
      (verify && EVP_PKEY_verify_init(ctx.get()) <= 0)) {
    state.SkipWithError("OpenSSL set-up failed");
    return;
  }
  for (auto _ : state) {
    if (verify) {
      if (EVP_PKEY_verify(ctx.get(), signature, length, hash.data(), hash.size()) != 1) {
        state.SkipWithError("EVP_PKEY_verify failed");
        break;
      }
    } else {
      size_t n = sizeof signature;
      if (EVP_PKEY_sign(ctx.get(), signature, &n, hash.data(), hash.size()) <= 0) {
        state.SkipWithError("EVP_PKEY_sign failed");
        break;
      }
      benchmark::DoNotOptimize(signature);
    }
  }
  state.counters["ops/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Registration order sets the run order: all signing runs first, then all verification runs.
BENCHMARK(Dstu4145Sign257);
BENCHMARK_CAPTURE(OpenSslEcdsa, SignSect233k1, "sect233k1", false);
BENCHMARK_CAPTURE(OpenSslEcdsa, SignSect283k1, "sect283k1", false);
BENCHMARK(Dstu4145Verify257);
BENCHMARK_CAPTURE(OpenSslEcdsa, VerifySect233k1, "sect233k1", true);
BENCHMARK_CAPTURE(OpenSslEcdsa, VerifySect283k1, "sect283k1", true);

}  // namespace

BENCHMARK_MAIN();

// The CRC-32 register against zlib's crc32 and MD5 against OpenSSL's, on 1 MiB.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <vector>

#include "bench/bench_input.h"

#include "foundation/crc32.h"
#include "foundation/md5.h"

namespace {

constexpr size_t kSize = 1 << 20;

// Each benchmark builds the same bytes from seed 54321, so our digests and the library ones run
// over identical input.
std::vector<uint8_t> Input() {
  return quillon::bench::PseudoRandomBytes(kSize, 54321);
}

void Crc32Ours(benchmark::State& state) {
  const std::vector<uint8_t> data = Input();
  // DoNotOptimize keeps each result alive so the call is not dropped; the byte count that follows
  // is iterations times 1,048,576.
  for (auto _ : state) benchmark::DoNotOptimize(quillon::Crc32Register(data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void Crc32Zlib(benchmark::State& state) {
  const std::vector<uint8_t> data = Input();
  for (auto _ : state)
    benchmark::DoNotOptimize(crc32(0, data.data(), static_cast<uInt>(data.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void Md5Ours(benchmark::State& state) {
  const std::vector<uint8_t> data = Input();
  for (auto _ : state) benchmark::DoNotOptimize(quillon::Md5Sum(data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void Md5OpenSsl(benchmark::State& state) {
  const std::vector<uint8_t> data = Input();
  unsigned char digest[16];
  for (auto _ : state) {
    // EVP_Digest with null size and engine arguments does a one-shot MD5 into the 16-byte buffer.
    EVP_Digest(data.data(), data.size(), digest, nullptr, EVP_md5(), nullptr);
    // The result lives in the buffer rather than a return value, so the buffer itself is kept
    // alive.
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

BENCHMARK(Crc32Ours);
BENCHMARK(Crc32Zlib);
BENCHMARK(Md5Ours);
BENCHMARK(Md5OpenSsl);

}  // namespace

BENCHMARK_MAIN();

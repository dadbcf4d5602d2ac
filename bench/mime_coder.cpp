// Base64 encoding and decoding of 1 MiB against OpenSSL's EVP_EncodeBlock and EVP_DecodeBlock.
// Both sides produce their result in memory; ours includes allocating the result.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "bench/bench_input.h"

#include "foundation/mime_coder.h"

namespace {

// 1 << 20 = 1,048,576 bytes of input for every benchmark.
constexpr size_t kSize = 1 << 20;

// Every benchmark calls this with the same size and seed.
std::vector<uint8_t> Input() {
  return quillon::bench::PseudoRandomBytes(kSize, 12345);
}

void Base64EncodeOurs(benchmark::State& state) {
  const std::vector<uint8_t> data = Input();
  for (auto _ : state) {
    // A new string is made on each iteration, so its allocation is part of our timing.
    // DoNotOptimize keeps the encoding from being dropped.
    std::string text = quillon::Base64Coder().Encode(data);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void Base64EncodeOpenSsl(benchmark::State& state) {
  const std::vector<uint8_t> data = Input();
  // EVP_EncodeBlock also writes a terminating NUL. For 1,048,576 bytes, (1,048,578 / 3) * 4 =
  // 1,398,104 characters, plus 1.
  std::vector<unsigned char> text((kSize + 2) / 3 * 4 + 1);
  for (auto _ : state) {
    int n = EVP_EncodeBlock(text.data(), data.data(), static_cast<int>(data.size()));
    benchmark::DoNotOptimize(n);
    // The buffer is reused and never read, so ClobberMemory makes its writes count as observed.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void Base64DecodeOurs(benchmark::State& state) {
  // Our encoder builds the text once, outside the timing, and both decoders read that text.
  const std::string text = quillon::Base64Coder().Encode(Input());
  for (auto _ : state) {
    auto bytes = quillon::Base64Coder().Decode(text);
    benchmark::DoNotOptimize(bytes->data());
  }
  // Decode rates count encoded characters, not decoded bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Base64DecodeOpenSsl(benchmark::State& state) {
  const std::string text = quillon::Base64Coder().Encode(Input());
  // EVP_DecodeBlock writes 3 bytes for every 4 characters, so a 1,398,104-character text needs
  // 1,048,578 bytes.
  std::vector<unsigned char> bytes(text.size() / 4 * 3);
  for (auto _ : state) {
    int n = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

BENCHMARK(Base64EncodeOurs);
BENCHMARK(Base64EncodeOpenSsl);
BENCHMARK(Base64DecodeOurs);
BENCHMARK(Base64DecodeOpenSsl);

}  // namespace

BENCHMARK_MAIN();

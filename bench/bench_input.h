#pragma once
// Deterministic pseudo-random input for the benchmarks, so every run measures the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillon::bench {

inline std::vector<uint8_t> PseudoRandomBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> data(size);
  uint32_t x = seed;
  for (uint8_t& b : data) {
    x = x * 1103515245 + 12345;
    b = static_cast<uint8_t>(x >> 16);
  }
  return data;
}

}  // namespace quillon::bench

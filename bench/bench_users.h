#pragma once
// The number of users of the benchmarks' large domain: 100,000, or $QUILLON_BENCH_USERS for
// shorter runs.
#include <cstdlib>

namespace quillon::bench {

inline int BenchUserCount() {
  static const int count = [] {
    const char* text = std::getenv("QUILLON_BENCH_USERS");
    const int value = text ? std::atoi(text) : 0;
    return value > 0 ? value : 100000;
  }();
  return count;
}

}  // namespace quillon::bench

#pragma once
// The check of a fuzz harness.

#include <cstdlib>

namespace quillon::testing {

// A property every input must keep. A broken one aborts, so that the fuzzer keeps the input and
// the replay of the seeds fails.
inline void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace quillon::testing

#pragma once
// Carry-less multiplication of word arrays: the kernels under the GF(2^m) arithmetic. The
// hardware kernels use the processor's carry-less multiply instruction; the portable ones a 4-bit
// window. Both give identical results.

#include <cstdint>

namespace quillon::lib4145 {

// r[0 .. 2n-1] = a[0 .. n-1] * b[0 .. n-1] over GF(2)[t]; r must not overlap a or b.
using ClMulKernel = void (*)(uint64_t* r, const uint64_t* a, const uint64_t* b, int n);
// r[0 .. 2n-1] = a[0 .. n-1]^2; r must not overlap a.
using ClSqrKernel = void (*)(uint64_t* r, const uint64_t* a, int n);

struct ClMulKernels {
  ClMulKernel mul;
  ClSqrKernel sqr;
};

// When this environment variable is set, fields created afterwards use the portable kernels (to
// compare the two on one machine).
inline constexpr const char* kPortableKernelsVariable = "LIB4145_PORTABLE_GF2M";

// The fastest kernels this processor runs.
ClMulKernels BestClMulKernels();
// The portable kernels.
ClMulKernels PortableClMulKernels();

}  // namespace quillon::lib4145

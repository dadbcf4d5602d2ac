#pragma once
// The standard curves of DSTU 4145-2002 as the plug-in knows them, and their named-curve
// identifiers. Lookups by (m, basis) take the first matching row in table order.

#include <cstdint>
#include <span>

namespace quillon::ackseal {

inline constexpr int kBasisPolynomial = 1;
inline constexpr int kBasisOptimalNormal = 2;

struct Dstu4145StandardCurve {
  int m;
  int basis;
  // Reduction polynomial t^m + t^k1 [+ t^k2 + t^k3] + 1, terms in descending order; all zero for
  // a normal basis.
  int k1, k2, k3;
  int a;
  int l;  // ceil(m / 8), the byte length of a field element
  // Hexadecimal, most significant digit first; empty where the plug-in has no value (the
  // optimal-normal-basis curves, and the base point of the 571-bit curve, whose curve comes from
  // the curve library's own parameters).
  const char* b;
  const char* n;
  const char* x;
  const char* y;
  // The named-curve identifier.
  const char* oid;
};

std::span<const Dstu4145StandardCurve> Dstu4145StandardCurves();

// The first row with this degree and basis; null when none.
const Dstu4145StandardCurve* FindDstu4145Curve(int m, int basis);
// The row whose named-curve identifier has this registry index; null when none.
const Dstu4145StandardCurve* FindDstu4145CurveByOid(uint16_t oid_index);

}  // namespace quillon::ackseal

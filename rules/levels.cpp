/*
 * Combines level codes by strength, and level vectors field by field, with ties going to the
 * refusing level.
 */
#include "rules/levels.h"

namespace quillon::rules {

namespace {

// Maps both halves of the code range onto 1..4; for example, code 6 (-3) and code 2 (+3) both have
// strength 3.
int Strength(int code) {
  return code < 4 ? code + 1 : code - 3;
}

}  // namespace

int CombineCodes(int a, int b) {
  const int sa = Strength(a);
  const int sb = Strength(b);
  if (sa != sb) return sa > sb ? a : b;
  return CodeAllows(a) ? b : a;
}

uint32_t CombineVectors(uint32_t a, uint32_t b) {
  uint32_t result = 0;
  for (int field = 0; field < kLevelFields; ++field) {
    const int code = CombineCodes(FieldCode(a, field), FieldCode(b, field));
    result |= static_cast<uint32_t>(code) << (3 * field);
  }
  return result;
}

}  // namespace quillon::rules

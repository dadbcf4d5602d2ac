#pragma once
// Levels and level vectors of the access rules.
//
// A level is -4 to -1 (refuse, of increasing strength) or +1 to +4 (allow); it is kept as a 3-bit
// code: +1..+4 as 0..3, -1..-4 as 4..7. A level vector packs ten such codes, field n at bit 3 * n;
// the fields in use are those of LevelField.

#include <cstdint>

namespace quillon::rules {

enum LevelField : int { kLocal, kRelay, kSmtp, kPop3, kImap };

inline constexpr int kLevelFields = 10;
// Every one of the nine low fields at -3 (code 6), and at +4 (code 3).
inline constexpr uint32_t kBlackListVector = 115043766;
inline constexpr uint32_t kWhiteListVector = 57521883;

inline int FieldCode(uint32_t vector, int field) {
  return static_cast<int>((vector >> (3 * field)) & 7);
}
// -4..-1 or +1..+4.
inline int LevelOfCode(int code) {
  return code < 4 ? code + 1 : 3 - code;
}
// The code of a level; 0 (no level) is taken as +1.
inline int CodeOfLevel(int level) {
  return level < 0 ? 3 - level : (level > 0 ? level - 1 : 0);
}
inline bool CodeAllows(int code) {
  return code < 4;
}
inline bool FieldAllows(uint32_t vector, int field) {
  return CodeAllows(FieldCode(vector, field));
}

// The stronger level of the two; between levels of equal strength the refusing one.
int CombineCodes(int a, int b);
// CombineCodes field by field over the ten fields; the bits above them are cleared.
uint32_t CombineVectors(uint32_t a, uint32_t b);

}  // namespace quillon::rules

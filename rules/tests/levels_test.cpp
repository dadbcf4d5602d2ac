#include "rules/levels.h"

#include <gtest/gtest.h>

namespace quillon::rules {
namespace {

// Row: the accumulated code, column: the code combined into it.
constexpr int kCombined[8][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7}, {1, 1, 2, 3, 1, 5, 6, 7}, {2, 2, 2, 3, 2, 2, 6, 7},
    {3, 3, 3, 3, 3, 3, 3, 7}, {4, 1, 2, 3, 4, 5, 6, 7}, {5, 5, 2, 3, 5, 5, 6, 7},
    {6, 6, 6, 3, 6, 6, 6, 7}, {7, 7, 7, 7, 7, 7, 7, 7},
};

TEST(Levels, CombinesEveryPairOfCodesByTheTable) {
  for (int a = 0; a < 8; ++a) {
    for (int b = 0; b < 8; ++b) {
      EXPECT_EQ(CombineCodes(a, b), kCombined[a][b]) << "a=" << a << " b=" << b;
    }
  }
}

TEST(Levels, CombinesVectorsFieldByFieldOverTenFields) {
  // Field n of a holds code n % 8, of b code (7 - n) % 8: every field meets a different pair.
  uint32_t a = 0, b = 0, expected = 0;
  for (int field = 0; field < kLevelFields; ++field) {
    a |= static_cast<uint32_t>(field % 8) << (3 * field);
    b |= static_cast<uint32_t>((7 - field % 8) % 8) << (3 * field);
    expected |= static_cast<uint32_t>(kCombined[field % 8][(7 - field % 8) % 8]) << (3 * field);
  }
  EXPECT_EQ(CombineVectors(a, b), expected);
  // The zero vector (every field +1) is neutral on the left.
  EXPECT_EQ(CombineVectors(0, b), b);
  EXPECT_EQ(CombineVectors(0, kBlackListVector), kBlackListVector);
}

TEST(Levels, ListVectorsHoldMinusThreeAndPlusFourInEveryUsedField) {
  for (int field = 0; field < 9; ++field) {
    EXPECT_EQ(LevelOfCode(FieldCode(kBlackListVector, field)), -3);
    EXPECT_EQ(LevelOfCode(FieldCode(kWhiteListVector, field)), 4);
  }
}

TEST(Levels, EveryLevelHasTheCodeThatReadsBackAsIt) {
  const std::pair<int, int> level_code[] = {{1, 0},  {2, 1},  {3, 2},  {4, 3},
                                            {-1, 4}, {-2, 5}, {-3, 6}, {-4, 7}};
  for (auto [level, code] : level_code) {
    EXPECT_EQ(CodeOfLevel(level), code) << level;
    EXPECT_EQ(LevelOfCode(code), level) << code;
  }
}

}  // namespace
}  // namespace quillon::rules

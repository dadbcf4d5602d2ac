/*
 * Converts between signed rule weights and 3-bit indexes, and reads or writes one index in the
 * packed weights word.
 */
#include "model/rule.h"

namespace quillon {

int WeightOfIndex(int index) {
  index &= 7;
  // Example: index 5 gives -(5 - 3) = -2, and index 9 is masked to 1, which gives +2.
  return index < 4 ? index + 1 : -(index - 3);
}

int IndexOfWeight(int weight) {
  if (weight >= 1 && weight <= 4) return weight - 1;
  if (weight >= -4 && weight <= -1) return -weight + 3;
  return -1;
}

int TRule::WeightIndex(WeightSlot slot) {
  return static_cast<int>(static_cast<uint32_t>(Weights()) >> (3 * slot) & 7u);
}

void TRule::SetWeightIndex(WeightSlot slot, int index) {
  const uint32_t shift = 3 * static_cast<uint32_t>(slot);
  uint32_t value = static_cast<uint32_t>(Weights()) & ~(7u << shift);
  value |= (static_cast<uint32_t>(index) & 7u) << shift;
  SetWeights(static_cast<int32_t>(value));
}

}  // namespace quillon

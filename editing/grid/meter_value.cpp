/*
 * Computes the squares of a rating meter: how many there are, which value each stands for, which
 * value a click picks, how each square is filled, and the square size that fits a cell.
 */
#include "editing/grid/meter_value.h"

#include <algorithm>

namespace quillon {

void TMeterValue::SetRange(int min, int max) {
  min_ = min;
  // A max below min collapses the range to the single value min. For example, SetRange(3, 1) gives
  // 3..3.
  max_ = max < min ? min : max;
}

bool TMeterValue::SetValue(int value) {
  if (value < min_ || value > max_ || (value == 0 && !show_zero_) || value == value_) return false;
  value_ = value;
  return true;
}

int TMeterValue::SquareCount() const {
  const bool zero_inside = min_ <= 0 && max_ >= 0;
  return max_ - min_ + (show_zero_ || !zero_inside ? 1 : 0);
}

int TMeterValue::SquareValue(int n) const {
  const int value = min_ + n;
  // With zero hidden, squares from 0 on shift up by one. Over -5..5, square 4 is -1 and square 5
  // is 1.
  return !show_zero_ && value >= 0 && min_ <= 0 ? value + 1 : value;
}

int TMeterValue::ValueAt(int x) const {
  const int n = std::clamp(x < 0 ? 0 : x / square_size_, 0, SquareCount() - 1);
  return SquareValue(n);
}

TMeterValue::TFill TMeterValue::FillOf(int square_value) const {
  if (value_ > 0 && square_value >= 1 && square_value <= value_) return TFill::kRulezzz;
  if (value_ < 0 && square_value <= -1 && square_value >= value_) return TFill::kSuxxx;
  return TFill::kNone;
}

TCellRect TMeterValue::FitInto(const TCellRect& rect) {
  SetSquareSize(std::min(rect.width / SquareCount(), rect.height));
  TCellRect place;
  place.width = Width();
  place.height = Height();
  place.left = rect.left + (rect.width - place.width) / 2;
  place.top = rect.top + (rect.height - place.height) / 2;
  return place;
}

}  // namespace quillon

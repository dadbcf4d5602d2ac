#pragma once
// The value of a rating meter: a row of squares from Min to Max (without the square of 0 unless
// ShowZero), positive values filled green from 1 up to the value, negative values filled red from
// the value up to -1. The widget (editing/grid_qt/rulezzz_meter.h) paints what this computes and
// forwards clicks.

#include <cstdint>

#include "editing/grid/inplace_editor.h"

namespace quillon {

class TMeterValue {
 public:
  static constexpr uint32_t kDefaultRulezzzColor = 61440;  // 0x00F000, green (0xBBGGRR)
  static constexpr uint32_t kDefaultSuxxxColor = 240;      // 0x0000F0, red

  int Min() const { return min_; }
  int Max() const { return max_; }
  bool ShowZero() const { return show_zero_; }
  int SquareSize() const { return square_size_; }
  int Value() const { return value_; }
  // Limits and square size as given; a value outside the new limits is left as it is.
  void SetRange(int min, int max);
  void SetShowZero(bool value) { show_zero_ = value; }
  void SetSquareSize(int size) { square_size_ = size > 0 ? size : 1; }
  // Ignored (false) outside Min..Max, or 0 without ShowZero, or equal to the value now;
  // otherwise the value changes (true).
  bool SetValue(int value);

  // Squares drawn: Max - Min, plus the square of 0 with ShowZero.
  int SquareCount() const;
  // Width and height of the whole meter in pixels.
  int Width() const { return SquareCount() * square_size_; }
  int Height() const { return square_size_; }
  // The value of the n-th square from the left (n from 0).
  int SquareValue(int n) const;
  // The value a click at x (pixels from the meter's left) picks; Min..Max, never 0 without
  // ShowZero.
  int ValueAt(int x) const;
  // How a square is filled for the current value.
  enum class TFill { kNone, kRulezzz, kSuxxx };
  TFill FillOf(int square_value) const;
  // Squares as large as fit in rect (at most its height), the meter centred in it: the meter's
  // place, with the square size updated.
  TCellRect FitInto(const TCellRect& rect);

 private:
  int min_ = -5;
  int max_ = 5;
  bool show_zero_ = false;
  int square_size_ = 10;
  int value_ = 1;
};

}  // namespace quillon

// The rating meter's value: what it accepts, what a click picks, how it fills and fits.
#include <gtest/gtest.h>

#include "editing/grid/meter_value.h"

namespace quillon {
namespace {

TMeterValue PageMeter() {
  TMeterValue meter;
  meter.SetRange(-4, 4);
  return meter;
}

TEST(MeterValue, DefaultsMatchTheControl) {
  TMeterValue meter;
  EXPECT_EQ(meter.Min(), -5);
  EXPECT_EQ(meter.Max(), 5);
  EXPECT_FALSE(meter.ShowZero());
  EXPECT_EQ(meter.SquareSize(), 10);
  EXPECT_EQ(meter.Value(), 1);
  EXPECT_EQ(meter.Width(), 100);  // ten squares: no square for 0
  EXPECT_EQ(meter.Height(), 10);
}

TEST(MeterValue, IgnoresValuesOutsideTheRangeAndZero) {
  TMeterValue meter = PageMeter();
  struct {
    int value;
    bool accepted;
    int after;
  } cases[] = {{3, true, 3},  {3, false, 3},  {5, false, 3}, {-5, false, 3},
               {0, false, 3}, {-4, true, -4}, {4, true, 4}};
  for (const auto& c : cases) {
    EXPECT_EQ(meter.SetValue(c.value), c.accepted) << c.value;
    EXPECT_EQ(meter.Value(), c.after) << c.value;
  }
  meter.SetShowZero(true);
  EXPECT_TRUE(meter.SetValue(0));
}

TEST(MeterValue, AClickPicksTheSquareUnderIt) {
  const TMeterValue meter = PageMeter();
  // Squares from the left: -4 -3 -2 -1 1 2 3 4, ten pixels each.
  struct {
    int x;
    int value;
  } cases[] = {{0, -4}, {9, -4}, {10, -3}, {39, -1}, {40, 1}, {45, 1}, {79, 4}, {500, 4}, {-3, -4}};
  for (const auto& c : cases) EXPECT_EQ(meter.ValueAt(c.x), c.value) << c.x;

  TMeterValue with_zero = PageMeter();
  with_zero.SetShowZero(true);
  EXPECT_EQ(with_zero.SquareCount(), 9);
  EXPECT_EQ(with_zero.ValueAt(40), 0);
  EXPECT_EQ(with_zero.ValueAt(50), 1);
}

TEST(MeterValue, FillsFromOneUpOrFromTheValueToMinusOne) {
  TMeterValue meter = PageMeter();
  using F = TMeterValue::TFill;
  meter.SetValue(2);
  std::vector<F> fills;
  for (int n = 0; n < meter.SquareCount(); ++n) fills.push_back(meter.FillOf(meter.SquareValue(n)));
  EXPECT_EQ(fills, (std::vector<F>{F::kNone, F::kNone, F::kNone, F::kNone, F::kRulezzz, F::kRulezzz,
                                   F::kNone, F::kNone}));
  meter.SetValue(-3);
  fills.clear();
  for (int n = 0; n < meter.SquareCount(); ++n) fills.push_back(meter.FillOf(meter.SquareValue(n)));
  EXPECT_EQ(fills, (std::vector<F>{F::kNone, F::kSuxxx, F::kSuxxx, F::kSuxxx, F::kNone, F::kNone,
                                   F::kNone, F::kNone}));
}

TEST(MeterValue, FitIntoMakesSquaresAsLargeAsFitAndCentres) {
  TMeterValue meter = PageMeter();
  // Eight squares in 170 x 30: 21 pixels each (not above the height), 168 wide.
  EXPECT_EQ(meter.FitInto({5, 100, 170, 30}), (TCellRect{6, 104, 168, 21}));
  EXPECT_EQ(meter.SquareSize(), 21);
  // A low rectangle: the height decides.
  EXPECT_EQ(meter.FitInto({0, 0, 400, 12}), (TCellRect{152, 0, 96, 12}));
}

}  // namespace
}  // namespace quillon

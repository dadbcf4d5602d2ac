#include "editing/grid/incremental_search.h"

namespace quillon {

TIncrementalSearch::TIncrementalSearch(const platform::Clock* clock)
    : clock_(clock ? *clock : platform::SystemClock()) {}

const std::u16string& TIncrementalSearch::Type(char16_t ch) {
  const uint32_t now = clock_.TickCount();
  // Unsigned difference: right across the wrap of the tick count.
  if (now - last_tick_ >= kPauseMs) text_.clear();
  last_tick_ = now;
  text_.push_back(ch);
  return text_;
}

}  // namespace quillon

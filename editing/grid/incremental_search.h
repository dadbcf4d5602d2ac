#pragma once
// The text typed for a grid's incremental search. Typing appends to it; a pause of 300 ms or more
// since the last character starts a new text. The time comes from an injectable clock, so tests
// decide how long the pause was.

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace quillon {

class TIncrementalSearch {
 public:
  static constexpr uint32_t kPauseMs = 300;

  // clock: the system clock when none.
  explicit TIncrementalSearch(const platform::Clock* clock = nullptr);

  // Appends ch (starting afresh after a pause) and returns the text to look for.
  const std::u16string& Type(char16_t ch);
  // Forgets the text (no row matched, or the grid was cleared).
  void Reset() { text_.clear(); }
  const std::u16string& Text() const { return text_; }

 private:
  const platform::Clock& clock_;
  std::u16string text_;
  uint32_t last_tick_ = 0;
};

}  // namespace quillon

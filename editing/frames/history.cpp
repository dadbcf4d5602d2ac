/*
 * Keeps the visited places with a current index, shows a place by asking OnNavigate, and builds
 * the back and forward drop-down lists from the captions around the index. Add and Go share
 * advance_, direction_ and pushed_out_: Go sets them only while OnNavigate runs, so an Add made by
 * the listener can adjust the index and keep a pushed-out item alive until the navigation ends.
 */
#include "editing/frames/history.h"

#include <algorithm>

namespace quillon {

bool TStringAnchor::Equals(const TComparableObject* other) const {
  const auto* anchor = dynamic_cast<const TStringAnchor*>(other);
  return anchor != nullptr && anchor->text_ == text_;
}

THistoryItem::THistoryItem(const void* node, std::u16string caption,
                           std::unique_ptr<TAnchor> anchor)
    : node_(node), caption_(std::move(caption)), anchor_(std::move(anchor)) {}

bool THistoryItem::Equals(const TComparableObject* other) const {
  const auto* item = dynamic_cast<const THistoryItem*>(other);
  return item != nullptr && item->node_ == node_;
}

void THistory::Add(std::unique_ptr<THistoryItem> item) {
  // The trim comes before the push, so the count peaks at kMaxCount + 1: with 21 places held, the
  // next Add erases the oldest, shifts the index down by one and pushes, leaving 21.
  if (Count() > kMaxCount) {
    // The place pushed out may be the one a navigation under way is showing: it stays alive
    // until that navigation ends.
    if (direction_ != THistoryDirection::None) {
      pushed_out_.push_back(std::move(items_.front()));
    }
    items_.erase(items_.begin());
    --index_;
  }
  items_.push_back(std::move(item));
  if (advance_) ++index_;
  if (OnChange) OnChange(*this);
}

void THistory::Go(int delta) {
  if (delta == 0) return;
  // An Add made by the listener reads advance_ and moves the index only when a place lay ahead;
  // both flags are restored after the call.
  advance_ = CanForward();
  const THistoryDirection previous = direction_;
  const int target = index_ + delta;
  if (target >= 0 && target < Count()) {
    direction_ = delta < 0 ? THistoryDirection::Back : THistoryDirection::Forward;
    if (!OnNavigate || OnNavigate(*this, *items_[static_cast<size_t>(target)])) {
      // When the place shown was pushed out meanwhile, the index stays on the oldest place left.
      index_ = std::clamp(index_ + delta, 0, Count());
      if (OnChange) OnChange(*this);
    }
  }
  direction_ = previous;
  advance_ = true;
  // Only the outermost Go frees the pushed-out items, since a nested Go restores a direction other
  // than None.
  if (direction_ == THistoryDirection::None) pushed_out_.clear();
}

std::vector<std::u16string> THistory::BackCaptions() const {
  std::vector<std::u16string> captions;
  for (int i = 0; i < index_ && i < Count(); ++i) captions.push_back(Item(i).Caption());
  return captions;
}

std::vector<std::u16string> THistory::ForwardCaptions() const {
  std::vector<std::u16string> captions;
  for (int i = index_ + 1; i < Count(); ++i) captions.push_back(Item(i).Caption());
  return captions;
}

std::vector<THistoryMenuEntry> BackMenu(const THistory& history) {
  std::vector<std::u16string> captions = history.BackCaptions();
  std::vector<THistoryMenuEntry> entries;
  int delta = 0;
  // Walks from the place just before the index toward the oldest, so the first entry has delta -1,
  // the next -2.
  for (auto it = captions.rbegin(); it != captions.rend(); ++it) entries.push_back({*it, --delta});
  return entries;
}

std::vector<THistoryMenuEntry> ForwardMenu(const THistory& history) {
  std::vector<THistoryMenuEntry> entries;
  int delta = 0;
  for (std::u16string& caption : history.ForwardCaptions()) {
    entries.push_back({std::move(caption), ++delta});
  }
  return entries;
}

}  // namespace quillon

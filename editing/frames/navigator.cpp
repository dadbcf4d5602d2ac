/*
 * Records left places in a THistory and replays them: the constructor routes the history's
 * callbacks here and to the host, Leaving adds or refreshes the newest place, and Navigate shows a
 * recorded node and moves its page to the recorded anchor.
 */
#include "editing/frames/navigator.h"

namespace quillon {

TNavigator::TNavigator(INavigationHost& host) : host_(host) {
  history_.OnNavigate = [this](THistory&, const THistoryItem& item) { return Navigate(item); };
  history_.OnChange = [this](THistory&) { host_.HistoryChanged(); };
}

void TNavigator::Leaving(TSwitchCause cause, const void* node, std::u16string caption,
                         std::unique_ptr<TAnchor> anchor) {
  if (node == nullptr) return;
  const bool record = cause == TSwitchCause::Tree || cause == TSwitchCause::Link ||
                      (history_.Direction() == THistoryDirection::Back && !history_.CanForward());
  if (!record) return;
  THistoryItem* last = history_.Last();
  // Leaving the newest node again only refreshes its anchor, so Leaving never adds one node twice
  // in a row.
  if (last != nullptr && last->Node() == node) {
    last->SetAnchor(std::move(anchor));
    return;
  }
  history_.Add(std::make_unique<THistoryItem>(node, std::move(caption), std::move(anchor)));
}

bool TNavigator::Navigate(const THistoryItem& item) {
  const bool shown = host_.ShowNode(item.Node());
  if (shown && item.Anchor() != nullptr) {
    if (TMainEditorFrame* page = host_.CurrentPage()) page->GotoAnchor(item.Anchor());
  }
  host_.HistoryChanged();
  return shown;
}

}  // namespace quillon

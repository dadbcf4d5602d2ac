#pragma once
// The main window's use of the history. When the window switches from one tree node to another
// it calls Leaving with the place it leaves; the navigator records that place when the switch
// calls for it (a switch made in the tree or by a link; during a backward navigation only while
// there is no place ahead, so that Forward can come back) and, when the newest place is for the
// same node, only replaces its anchor. Back, Forward and Go switch through the host and hand the
// recorded anchor to the page shown.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editing/frames/editor_frame.h"
#include "editing/frames/history.h"

namespace quillon {

// How a switch of pages came about.
enum class TSwitchCause { Tree, History, Link };

class INavigationHost {
 public:
  virtual ~INavigationHost() = default;
  // Switches to the node for a history navigation (calling Leaving as any switch does); false
  // when the current page may not be left.
  virtual bool ShowNode(const void* node) = 0;
  // The page shown now, or nullptr.
  virtual TMainEditorFrame* CurrentPage() = 0;
  // The history changed or moved: the back and forward buttons and their lists need refreshing
  // (CanBack, CanForward, BackMenu, ForwardMenu).
  virtual void HistoryChanged() = 0;
};

class TNavigator {
 public:
  explicit TNavigator(INavigationHost& host);
  TNavigator(const TNavigator&) = delete;
  TNavigator& operator=(const TNavigator&) = delete;

  // A switch away from `node` (nullptr when nothing was shown), whose window caption was
  // `caption` and whose page gave `anchor`.
  void Leaving(TSwitchCause cause, const void* node, std::u16string caption,
               std::unique_ptr<TAnchor> anchor);
  void Back() { history_.Back(); }
  void Forward() { history_.Forward(); }
  void Go(int delta) { history_.Go(delta); }
  bool CanBack() const { return history_.CanBack(); }
  bool CanForward() const { return history_.CanForward(); }
  std::vector<THistoryMenuEntry> BackEntries() const { return BackMenu(history_); }
  std::vector<THistoryMenuEntry> ForwardEntries() const { return ForwardMenu(history_); }
  // True while a navigation switches pages.
  bool Navigating() const { return history_.Direction() != THistoryDirection::None; }
  const THistory& History() const { return history_; }

 private:
  bool Navigate(const THistoryItem& item);

  INavigationHost& host_;
  THistory history_;
};

}  // namespace quillon

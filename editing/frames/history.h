#pragma once
// The places the administrator visited, for going back and forward like a browser. A place is a
// node of the main window's tree (an opaque pointer here: the history only compares it) with the
// caption shown while it was open and an anchor: the position inside its page (for example the
// selected user), made by the page's GetAnchor and handed back to its GotoAnchor.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillon {

class TComparableObject {
 public:
  virtual ~TComparableObject() = default;
  virtual bool Equals(const TComparableObject* other) const = 0;
};

// A position inside a page.
class TAnchor : public TComparableObject {};

// A position named by one text, typically a record's name.
class TStringAnchor : public TAnchor {
 public:
  explicit TStringAnchor(std::string text) : text_(std::move(text)) {}
  const std::string& Text() const { return text_; }
  // Equal to another string anchor with exactly the same text.
  bool Equals(const TComparableObject* other) const override;

 private:
  std::string text_;
};

// One visited place. Two items are equal when they are for the same node.
class THistoryItem : public TComparableObject {
 public:
  THistoryItem(const void* node, std::u16string caption, std::unique_ptr<TAnchor> anchor = {});

  const void* Node() const { return node_; }
  const std::u16string& Caption() const { return caption_; }
  const TAnchor* Anchor() const { return anchor_.get(); }
  void SetAnchor(std::unique_ptr<TAnchor> anchor) { anchor_ = std::move(anchor); }
  bool Equals(const TComparableObject* other) const override;

 private:
  const void* node_;
  std::u16string caption_;
  std::unique_ptr<TAnchor> anchor_;
};

enum class THistoryDirection { None, Back, Forward };

// The list of places with a current index. Adding pushes out the oldest place once more than
// MaxCount places are held, so the list never holds more than MaxCount + 1. Go fires OnNavigate
// with the place to show and moves the index when the listener showed it (a page that may not be
// left keeps the window, and the history, where they are). The listener may Add while the
// navigation runs (the place being left, when going back from the newest place): during Go such
// an Add does not move the index unless there was a place ahead.
class THistory {
 public:
  static constexpr int kMaxCount = 20;

  // Shows the place; false when it could not be shown.
  std::function<bool(THistory&, const THistoryItem&)> OnNavigate;
  std::function<void(THistory&)> OnChange;

  void Add(std::unique_ptr<THistoryItem> item);
  void Back() { Go(-1); }
  void Forward() { Go(1); }
  // Moves by delta places (negative: back); nothing when that leaves the list or the place could
  // not be shown.
  void Go(int delta);
  bool CanBack() const { return index_ > 0; }
  bool CanForward() const { return index_ + 1 < Count(); }
  // The newest place, or nullptr.
  THistoryItem* Last() const { return items_.empty() ? nullptr : items_.back().get(); }
  bool IsEmpty() const { return items_.empty(); }
  int Count() const { return static_cast<int>(items_.size()); }
  int Index() const { return index_; }
  const THistoryItem& Item(int index) const { return *items_.at(static_cast<size_t>(index)); }
  // The captions of the places before the current index, oldest first.
  std::vector<std::u16string> BackCaptions() const;
  // The captions of the places after the current index, in order.
  std::vector<std::u16string> ForwardCaptions() const;
  // The direction of the navigation under way, None outside Go.
  THistoryDirection Direction() const { return direction_; }

 private:
  std::vector<std::unique_ptr<THistoryItem>> items_;
  int index_ = 0;
  bool advance_ = true;
  THistoryDirection direction_ = THistoryDirection::None;
  std::vector<std::unique_ptr<THistoryItem>> pushed_out_;
};

// One entry of the drop-down list of the back or forward button: its caption and the distance
// that choosing it hands to Go.
struct THistoryMenuEntry {
  std::u16string caption;
  int delta;
  bool operator==(const THistoryMenuEntry&) const = default;
};

// The back list, the most recent place first (1 back, 2 back, ...).
std::vector<THistoryMenuEntry> BackMenu(const THistory& history);
// The forward list in order (1 forward, 2 forward, ...).
std::vector<THistoryMenuEntry> ForwardMenu(const THistory& history);

}  // namespace quillon

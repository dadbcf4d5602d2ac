// The navigation history on its own (adding, pruning, moving, the drop-down lists) and as the
// main window uses it: a window of tree nodes whose pages remember a selected row.
#include "editing/frames/history.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "editing/frames/navigator.h"

namespace quillon::testing {
namespace {

// Node identities: the history only compares them.
const char kA[] = "A";
const char kB[] = "B";
const char kC[] = "C";

// Widens each char of the node's name to one UTF-16 unit; the names used here are plain ASCII, so
// "A" becomes u"A" and captions compare equal to the literals in the tests.
std::u16string CaptionOf(const void* node) {
  const char* name = static_cast<const char*>(node);
  return std::u16string(name, name + std::char_traits<char>::length(name));
}

// An item for the node with its name as the caption and no anchor.
std::unique_ptr<THistoryItem> ItemFor(const void* node) {
  return std::make_unique<THistoryItem>(node, CaptionOf(node));
}

// Twenty-five adds keep kMaxCount + 1 items, so the first four fall out and item 0 is node4; the
// index sits at Count(), one past the last item, which is why Back is possible and Forward is not.
TEST(History, AddingMovesTheIndexAndPushesOutTheOldest) {
  THistory history;
  int changes = 0;
  history.OnChange = [&](THistory&) { ++changes; };
  EXPECT_TRUE(history.IsEmpty());
  EXPECT_EQ(history.Last(), nullptr);
  std::vector<std::string> names;
  // Every name is built before any pointer is taken: growing the vector moves its strings, and
  // short ones held inline would change their c_str addresses, which serve as node identities.
  for (int i = 0; i < 25; ++i) names.push_back("node" + std::to_string(i));
  for (const std::string& name : names) history.Add(ItemFor(name.c_str()));
  // One change event per add, including each add that pushed out the oldest item.
  EXPECT_EQ(changes, 25);
  EXPECT_EQ(history.Count(), THistory::kMaxCount + 1);
  EXPECT_EQ(history.Index(), history.Count());
  EXPECT_EQ(history.Item(0).Node(), names[4].c_str());
  EXPECT_EQ(history.Last()->Node(), names[24].c_str());
  EXPECT_TRUE(history.CanBack());
  EXPECT_FALSE(history.CanForward());
}

// After three adds the index is 3. Go(0) stays put, Go(1) would reach 4 and Go(-4) would reach -1,
// so none of them fires. Go(-2) lands on index 1, B, and Forward on index 2, C; each move fires
// navigate, with the direction set, before change, and the direction is None again afterwards.
TEST(History, GoMovesWithinTheListAndFiresNavigateThenChange) {
  THistory history;
  for (const void* node : {kA, kB, kC}) history.Add(ItemFor(node));
  std::vector<std::string> events;
  history.OnNavigate = [&](THistory& h, const THistoryItem& item) {
    events.push_back("navigate " + std::string(static_cast<const char*>(item.Node())) +
                     (h.Direction() == THistoryDirection::Back ? " back" : " forward"));
    return true;
  };
  history.OnChange = [&](THistory& h) { events.push_back("change " + std::to_string(h.Index())); };

  history.Go(0);
  history.Go(1);   // beyond the end
  history.Go(-4);  // before the start
  EXPECT_EQ(events, std::vector<std::string>{});
  history.Go(-2);
  history.Forward();
  EXPECT_EQ(events, (std::vector<std::string>{"navigate B back", "change 1", "navigate C forward",
                                              "change 2"}));
  EXPECT_EQ(history.Direction(), THistoryDirection::None);
}

// Back captions run oldest first, while the menus run nearest first and carry the signed distance
// to pass to Go: on C at index 2, B is -1 and A is -2.
TEST(History, DropDownListsGoByTheirDistance) {
  THistory history;
  for (const void* node : {kA, kB, kC}) history.Add(ItemFor(node));
  history.OnNavigate = [](THistory&, const THistoryItem&) { return true; };
  history.Go(-2);  // on B, A before it, C after it
  history.Back();  // on A
  EXPECT_EQ(history.BackCaptions(), std::vector<std::u16string>{});
  EXPECT_EQ(ForwardMenu(history), (std::vector<THistoryMenuEntry>{{u"B", 1}, {u"C", 2}}));
  history.Go(2);  // on C
  EXPECT_EQ(history.BackCaptions(), (std::vector<std::u16string>{u"A", u"B"}));
  EXPECT_EQ(BackMenu(history), (std::vector<THistoryMenuEntry>{{u"B", -1}, {u"A", -2}}));
  EXPECT_EQ(ForwardMenu(history), std::vector<THistoryMenuEntry>{});
}

// String anchors compare their text case-sensitively and are unequal to another kind of object or
// null; items compare by node alone, ignoring caption and anchor.
TEST(HistoryAnchors, StringAnchorsAndItemsCompareAsTheySay) {
  TStringAnchor anchor("alice");
  TStringAnchor same("alice");
  TStringAnchor other("Alice");
  THistoryItem item(kA, u"A");
  THistoryItem same_node(kA, u"another caption", std::make_unique<TStringAnchor>("bob"));
  EXPECT_TRUE(anchor.Equals(&same));
  EXPECT_FALSE(anchor.Equals(&other));
  EXPECT_FALSE(anchor.Equals(&item));
  EXPECT_FALSE(anchor.Equals(nullptr));
  EXPECT_TRUE(item.Equals(&same_node));
  EXPECT_FALSE(item.Equals(&anchor));
}

// A page that remembers a selected row and gives it as its anchor.
class RowPage : public TMainEditorFrame {
 public:
  bool IsModified() override { return modified; }
  bool Apply() override { return true; }
  void Revert() override {}
  bool IsSettled() override { return true; }
  bool Validate(bool) override { return true; }
  bool CanLeave() override { return !refuse_to_leave; }
  // With no selected row the page gives no anchor, and the history item recorded for it carries
  // none.
  std::unique_ptr<TAnchor> GetAnchor() override {
    if (selected.empty()) return nullptr;
    return std::make_unique<TStringAnchor>(selected);
  }
  // Anything that is not a string anchor, null included, leaves the selection as it is.
  void GotoAnchor(const TAnchor* anchor) override {
    if (const auto* a = dynamic_cast<const TStringAnchor*>(anchor)) selected = a->Text();
  }
  std::string selected;
  bool modified = false;
  bool refuse_to_leave = false;
};

// The main window as far as the history sees it: one page per node, switched as the tree,
// a link or the history asks, with the Back and Forward buttons' state kept.
class Window : public INavigationHost, public IMainDispatcher {
 public:
  // The navigator keeps this window as its host, so its ShowNode, CurrentPage and HistoryChanged
  // calls come back here.
  Window() : navigator(*this) {}

  // The order matters: the page is asked first so a refusal changes nothing, its anchor is taken
  // while it is still the one shown, and caption is updated only after Leaving so the recorded
  // place carries the left node's caption. Example: going from A to B records A with caption u"A"
  // and A's selected row.
  bool Select(const void* node, TSwitchCause cause) {
    if (current != nullptr && !Page(current).CanLeave()) return false;
    std::unique_ptr<TAnchor> anchor = current != nullptr ? Page(current).GetAnchor() : nullptr;
    const void* left = current;
    current = node;
    // Gives the page this window as its dispatcher, so the page's own Back action reaches the
    // navigator.
    Page(node).SetHost(this);
    navigator.Leaving(cause, left, caption, std::move(anchor));
    caption = CaptionOf(node);
    return true;
  }
  // operator[] creates a page the first time a node is used.
  RowPage& Page(const void* node) { return pages[node]; }

  // Moves the history starts arrive with cause History; the Back-and-Forward test expects them to
  // record no second entry for the same visit.
  bool ShowNode(const void* node) override { return Select(node, TSwitchCause::History); }
  TMainEditorFrame* CurrentPage() override { return current ? &Page(current) : nullptr; }
  void HistoryChanged() override {
    back_enabled = navigator.CanBack();
    forward_enabled = navigator.CanForward();
  }
  void Back() override { navigator.Back(); }
  void Forward() override { navigator.Forward(); }
  void GotoLink(std::u16string_view) override {}
  void DomainAdded(TDomain*) override {}
  void DomainDeleted(std::string_view) override {}
  void DomainRenamed(std::string_view, std::string_view) override {}

  TNavigator navigator;
  std::map<const void*, RowPage> pages;
  const void* current = nullptr;
  std::u16string caption;
  bool back_enabled = false;
  bool forward_enabled = false;
};

// Three tree selections record A and B as the places left; C is only current. Going back from C
// records C, so it becomes the one forward entry, at distance 1.
TEST(Navigation, BackAndForwardRetraceTheVisitedPages) {
  Window w;
  for (const void* node : {kA, kB, kC}) w.Select(node, TSwitchCause::Tree);
  EXPECT_TRUE(w.back_enabled);
  EXPECT_FALSE(w.forward_enabled);

  w.Page(kC).Execute(TPageAction::Back);  // the page's toolbar goes through the window
  EXPECT_EQ(w.current, kB);
  EXPECT_TRUE(w.forward_enabled);
  EXPECT_EQ(w.navigator.ForwardEntries(), (std::vector<THistoryMenuEntry>{{u"C", 1}}));
  w.Back();
  EXPECT_EQ(w.current, kA);
  EXPECT_FALSE(w.back_enabled);
  EXPECT_EQ(w.navigator.ForwardEntries(), (std::vector<THistoryMenuEntry>{{u"B", 1}, {u"C", 2}}));
  w.Forward();
  EXPECT_EQ(w.current, kB);
  w.navigator.Go(1);
  EXPECT_EQ(w.current, kC);
  EXPECT_FALSE(w.forward_enabled);
  // Nothing was recorded twice on the way.
  EXPECT_EQ(w.navigator.History().Count(), 3);
}

// Leaving A stored "alice" as its anchor, so Back restores it over the later change; that Back
// likewise stored B's "rule 7" for Forward.
TEST(Navigation, GoingBackRestoresThePositionInsideThePage) {
  Window w;
  w.Select(kA, TSwitchCause::Tree);
  w.Page(kA).selected = "alice";
  w.Select(kB, TSwitchCause::Tree);
  w.Page(kA).selected = "someone else";
  w.Page(kB).selected = "rule 7";
  w.Back();
  EXPECT_EQ(w.current, kA);
  EXPECT_EQ(w.Page(kA).selected, "alice");
  w.Page(kA).selected = "bob";
  w.Forward();
  EXPECT_EQ(w.Page(kB).selected, "rule 7");
}

// Two link switches from B to B leave the count at 2: the item for B is replaced, not added, and
// holds the anchor taken at the last switch.
TEST(Navigation, SwitchingWithinOneNodeKeepsOneItemWithTheNewestAnchor) {
  Window w;
  w.Select(kA, TSwitchCause::Tree);
  w.Select(kB, TSwitchCause::Tree);
  w.Page(kB).selected = "first";
  w.Select(kB, TSwitchCause::Link);
  w.Page(kB).selected = "second";
  w.Select(kB, TSwitchCause::Link);
  ASSERT_EQ(w.navigator.History().Count(), 2);
  const auto* anchor = dynamic_cast<const TStringAnchor*>(w.navigator.History().Last()->Anchor());
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(anchor->Text(), "second");
}

// Back asks the current page first; a refusal leaves C shown.
TEST(Navigation, APageThatMayNotBeLeftStopsTheNavigation) {
  Window w;
  for (const void* node : {kA, kB, kC}) w.Select(node, TSwitchCause::Tree);
  w.Page(kC).refuse_to_leave = true;
  w.Back();
  EXPECT_EQ(w.current, kC);
  w.Page(kC).refuse_to_leave = false;
  w.Back();
  EXPECT_EQ(w.current, kB);
}

TEST(Navigation, GoingBackToTheOldestPlaceOfAFullHistoryKeepsItAlive) {
  // Going back from the newest place records the place being left, which pushes out the oldest
  // place: the one being shown. Its anchor must still reach the page.
  Window w;
  // Twenty-three selections fill the history up to kMaxCount + 1 items.
  std::vector<std::string> names;
  for (int i = 0; i < 23; ++i) names.push_back("node" + std::to_string(i));
  for (const std::string& name : names) {
    w.Select(name.c_str(), TSwitchCause::Tree);
    w.Page(name.c_str()).selected = "row of " + name;
  }
  const THistory& h = w.navigator.History();
  ASSERT_EQ(h.Count(), THistory::kMaxCount + 1);
  const void* oldest = h.Item(0).Node();
  // Clearing the oldest page's row proves that the row seen afterwards comes from the stored
  // anchor.
  w.Page(oldest).selected.clear();
  // The offset is minus the current index, which reaches item 0.
  w.navigator.Go(-h.Index());
  EXPECT_EQ(w.current, oldest);
  EXPECT_EQ(w.Page(oldest).selected, "row of " + std::string(static_cast<const char*>(oldest)));
  EXPECT_EQ(h.Count(), THistory::kMaxCount + 1);
  EXPECT_GE(h.Index(), 0);
  EXPECT_LE(h.Index(), h.Count());
}

}  // namespace
}  // namespace quillon::testing

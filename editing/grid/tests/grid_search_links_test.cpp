// Incremental search and its pause, the shown form of cells, and links under the pointer.
#include <gtest/gtest.h>

#include "editing/grid/tests/grid_fixture.h"
#include "platform/clock.h"

namespace quillon {
namespace {

using namespace testing_grid;

// The grid gets no shared sort order and a manual clock, so each test sets the time between typed
// characters. Rows stay in adding order: adam 0, bea 1, bob 2, bobby 3, carl 4, Bob 5.
class GridSearch : public ::testing::Test {
 protected:
  GridSearch() : grid(nullptr, &clock) {
    grid.AddColumn().key = kNameKey;
    for (const char* name : {"adam", "bea", "bob", "bobby", "carl", "Bob"})
      grid.Add().SetStr(kNameKey, name);
  }
  // Types text, each character after `pause` milliseconds.
  void Type(std::u16string_view text, uint32_t pause = 50) {
    for (char16_t ch : text) {
      // The tick advances before each character, so the first character a test types lands at 1050
      // ms.
      tick += pause;
      clock.SetTicks(tick);
      grid.TypeChar(ch);
    }
  }
  std::string Current() const {
    return grid.ItemIndex() < 0 ? "" : grid.RowItem(grid.ItemIndex()).GetStr(kNameKey);
  }
  platform::ManualClock clock;
  uint32_t tick = 1000;
  TDataGrid grid;
};

TEST_F(GridSearch, TypedLettersSelectTheFirstRowBeginningWithThem) {
  // Typing extends one search text: "bo" stops at bob, the first row with that start, and the next
  // two letters make "bobb", which moves on to bobby.
  Type(u"bo");
  EXPECT_EQ(Current(), "bob");
  EXPECT_EQ(grid.SelectedRows(), std::vector<int>{2});
  Type(u"bb");
  EXPECT_EQ(Current(), "bobby");
  EXPECT_EQ(grid.SearchText(), u"bobb");
}

TEST_F(GridSearch, SearchStartsAtTheCurrentRowAndWraps) {
  grid.SelectRow(4);  // carl
  // Bob in the last row does not match a lowercase "b", so from carl the search wraps around to
  // bea. The 400 ms pause that follows starts a fresh search.
  Type(u"b");
  EXPECT_EQ(Current(), "bea");  // nothing below carl: from the top
  grid.SelectRow(3);            // bobby
  Type(u"b", 400);
  EXPECT_EQ(Current(), "bobby");  // the current row itself comes first
}

TEST_F(GridSearch, ComparesWithCase) {
  Type(u"B");
  EXPECT_EQ(Current(), "Bob");
}

struct PauseCase {
  uint32_t pause;
  const char* current;
  const char16_t* text;
};

class SearchPause : public GridSearch, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(SearchPause, APauseOf300MsStartsANewSearch) {
  Type(u"c");
  Type(u"a", GetParam().pause);
  EXPECT_EQ(Current(), GetParam().current);
  EXPECT_EQ(grid.SearchText(), GetParam().text);
}

// At 299 ms the search text is kept, giving "ca" and carl. From 300 ms on, "a" is a new search
// that wraps from carl to adam.
INSTANTIATE_TEST_SUITE_P(Pauses, SearchPause,
                         ::testing::Values(PauseCase{299, "carl", u"ca"},
                                           PauseCase{300, "adam", u"a"},
                                           PauseCase{5000, "adam", u"a"}));

TEST_F(GridSearch, ANonMatchForgetsTheTextAndLeavesTheSelection) {
  Type(u"bo");
  Type(u"x");
  EXPECT_EQ(Current(), "bob");
  EXPECT_EQ(grid.SearchText(), u"");
  Type(u"c");  // within the pause, but the text was forgotten
  EXPECT_EQ(Current(), "carl");
}

TEST_F(GridSearch, BlanksAndControlsAreNotTyped) {
  // Space, tab, carriage return and NUL are each refused, so neither the search text nor the
  // selection moves.
  for (char16_t ch : {u' ', u'\t', u'\r', char16_t{0}}) EXPECT_FALSE(grid.TypeChar(ch));
  EXPECT_EQ(grid.SearchText(), u"");
  EXPECT_EQ(grid.ItemIndex(), -1);
}

TEST_F(GridSearch, WorksAcrossTheWrapOfTheTickCount) {
  // The ticks go to 4294967245 and then wrap to 99. Taken modulo 2^32 that is 150 ms, under the
  // pause, so the text continues.
  tick = 0xFFFFFFFFu - 100;
  Type(u"b");
  Type(u"o", 150);  // the tick count wrapped in between
  EXPECT_EQ(grid.SearchText(), u"bo");
}

// ---- Shown text ----

struct ShownCase {
  const char* text;
  const char16_t* wide;
  const char16_t* shown;
};

class CellShown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(CellShown, WideTextFirstOnOneLine) {
  TDataItem item;
  item.SetStr(1, GetParam().text);
  item.SetWide(1, GetParam().wide);
  EXPECT_EQ(CellDisplayText(item, 1), GetParam().shown);
}

// Carriage return turns into a comma and line feed into a blank, so CR LF reads ", ". A non-empty
// wide text is shown instead of the 8-bit one, and the byte 0xE9 comes out as U+00E9.
INSTANTIATE_TEST_SUITE_P(Cases, CellShown,
                         ::testing::Values(ShownCase{"a\r\nb", u"", u"a, b"},
                                           ShownCase{"a\nb\rc", u"", u"a b,c"},
                                           ShownCase{"ascii", u"wide", u"wide"},
                                           ShownCase{"ascii", u"", u"ascii"},
                                           ShownCase{"caf\xe9", u"", u"caf\u00e9"}));

// ---- Links ----

// Every character 10 pixels wide.
int Measure(std::u16string_view text) {
  // A fixed width makes x / 10 the index of the character under the pointer.
  return static_cast<int>(text.size()) * 10;
}

struct LinkCase {
  const char16_t* text;
  int x;
  bool found;
  size_t start;
  size_t end;
  const char16_t* link;
};

class LinkUnderX : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkUnderX, FindsTheElementByMeasuredWidths) {
  const LinkCase& c = GetParam();
  const auto link = LinkAtX(c.text, c.x, Measure);
  ASSERT_EQ(link.has_value(), c.found) << c.x;
  if (!c.found) return;
  EXPECT_EQ(*link, (TLinkSpan{c.start, c.end, c.link}));
}

// In "ab, cd,e", x 45 is index 4, the 'c' of "cd" at [4,6), while x 25 is the comma and x 35 the
// blank after it. In "x ,\t\r\ny  ", x 65 is index 6, 'y', whose span runs to 9 over the trailing
// blanks while the link itself is trimmed to "y".
INSTANTIATE_TEST_SUITE_P(
    Cases, LinkUnderX,
    ::testing::Values(LinkCase{u"ab, cd,e", 0, true, 0, 2, u"ab"},
                      LinkCase{u"ab, cd,e", 19, true, 0, 2, u"ab"},
                      LinkCase{u"ab, cd,e", 25, false, 0, 0, u""},  // on the comma
                      LinkCase{u"ab, cd,e", 35, false, 0, 0, u""},  // on the blank after it
                      LinkCase{u"ab, cd,e", 45, true, 4, 6, u"cd"},
                      LinkCase{u"ab, cd,e", 75, true, 7, 8, u"e"},
                      LinkCase{u"ab, cd,e", 80, false, 0, 0, u""},  // past the end
                      LinkCase{u"ab, cd,e", -1, false, 0, 0, u""},
                      LinkCase{u"x ,\t\r\ny  ", 65, true, 6, 9, u"y"},
                      LinkCase{u"a,,b", 20, false, 0, 0, u""},  // an empty element
                      LinkCase{u"", 0, false, 0, 0, u""}));

// Both columns read key 5, but only the one marked links answers clicks. At x 90 the pointer is on
// character 9, inside "admins", and LinkAt at x 10 finds "staff", which ends at the comma, index
// 5.
TEST(GridLinks, CtrlClickOnALinkCellFiresTheTrimmedLink) {
  TDataGrid grid;
  TDataColumn& groups = grid.AddColumn();
  groups.key = 5;
  TDataColumn& plain = grid.AddColumn();
  plain.key = 5;
  groups.links = true;
  TDataItem& item = grid.Add();
  item.SetStr(5, "staff,  admins ");
  std::vector<std::u16string> clicked;
  grid.OnLinkClick = [&](TDataItem& at, const std::u16string& link) {
    EXPECT_EQ(&at, &item);
    clicked.push_back(link);
  };
  EXPECT_TRUE(grid.ClickLink(0, 0, 90, Measure));
  EXPECT_FALSE(grid.ClickLink(0, 0, 55, Measure));  // the blanks before "admins"
  EXPECT_FALSE(grid.ClickLink(0, 1, 10, Measure));  // not a link column
  EXPECT_EQ(clicked, std::vector<std::u16string>{u"admins"});
  ASSERT_TRUE(grid.LinkAt(0, 0, 10, Measure));
  EXPECT_EQ(grid.LinkAt(0, 0, 10, Measure)->end, 5u);
}

}  // namespace
}  // namespace quillon

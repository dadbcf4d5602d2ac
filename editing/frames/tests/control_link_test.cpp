// Control links: every kind read from the option store into its control and written back from
// it, the converters between stored and shown forms, and change detection.
#include "editing/frames/control_link.h"

#include <gtest/gtest.h>

#include "editing/frames/tests/frames_fixture.h"
#include "foundation/error.h"
#include "platform/codepage.h"

namespace quillon::testing {
namespace {

// One row per kind: the option holds stored, the loaded control must show shown, and after entered
// is put into the control the store must hold written.
struct KindCase {
  TLinkKind kind;
  const char* stored;   // the option as the store holds it before
  const char* shown;    // what the control shows after loading (text, index or "1"/"0")
  const char* entered;  // what the administrator puts into the control
  const char* written;  // the option as the store holds it after writing
};

// For text kinds the control is an edit; 2 and 9 a check control; 7, 8, 10 an index control.
const KindCase kKindCases[] = {
    {TLinkKind::Integer, "0x10", "16", "-17", "-17"},
    {TLinkKind::Text, "mail.example.com", "mail.example.com", "relay.example.org",
     "relay.example.org"},
    {TLinkKind::Check, "1", "1", "0", "0"},
    {TLinkKind::DateTime, "2024-02-29 13:45:10", "2024-02-29 13:45:10", "2025-01-01 00:00:01",
     "2025-01-01 00:00:01"},
    {TLinkKind::Date, "2024-02-29", "2024-02-29", "1999-12-31", "1999-12-31"},
    {TLinkKind::Time, "13:45:10", "13:45:10", "23:59:59", "23:59:59"},
    {TLinkKind::Float, "0.25", "0.25", "1.5", "1.5"},
    {TLinkKind::ComboIndex, "2", "2", "0", "0"},
    {TLinkKind::TrackBar, "7", "7", "3", "3"},
    {TLinkKind::Radio, "0", "0", "1", "1"},
    {TLinkKind::RadioGroup, "1", "1", "2", "2"},
};

// Fixture over an option store whose keys the tests set with Put and read back with Stored, with
// one fake control of each adapter class.
class ControlLinkTest : public OptionStoreTest {
 protected:
  // One control of each adapter class; the link's kind picks the one it binds.
  IControlAdapter* ControlFor(TLinkKind kind) {
    switch (kind) {
      case TLinkKind::Check:
      case TLinkKind::Radio:
        return &check_;
      case TLinkKind::ComboIndex:
      case TLinkKind::TrackBar:
      case TLinkKind::RadioGroup:
        return &index_;
      default:
        return &edit_;
    }
  }
  // Reads the control the kind binds in the same text form as the cases: "1" or "0" for a check
  // control, the index in decimal, or the edit's text as UTF-8.
  std::string Shown(TLinkKind kind) {
    IControlAdapter* c = ControlFor(kind);
    if (c == &check_) return check_.checked ? "1" : "0";
    if (c == &index_) return std::to_string(index_.index);
    return platform::WideToUtf8(edit_.text);
  }
  // The reverse of Shown: puts a case's text into the control the kind binds.
  void Enter(TLinkKind kind, const std::string& value) {
    IControlAdapter* c = ControlFor(kind);
    if (c == &check_) {
      check_.checked = value == "1";
    } else if (c == &index_) {
      index_.index = std::stoi(value);
    } else {
      edit_.text = platform::Utf8ToWide(value);
    }
  }

  FakeEdit edit_;
  FakeCheck check_;
  FakeIndex index_;
};

// Each row goes through a load, a show, an unchanged round trip, an entered change and a store,
// which clears the change.
TEST_F(ControlLinkTest, EveryKindLoadsShowsTakesAndStores) {
  for (const KindCase& c : kKindCases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    Put("Common", "Key", c.stored);
    // Empty initial value, converter and default: the loaded key alone decides what is shown.
    TControlLink link(ControlFor(c.kind), {}, {}, c.kind, {}, "Key", "Common");
    TRefHolder<TOptions> options = Options();
    link.Load(*options);
    link.ValueToControl();
    EXPECT_EQ(Shown(c.kind), c.shown);
    // Taking the shown value back must equal what was loaded, so loading alone never marks a page
    // modified; for example the Integer row loads "0x10" as 16, shows "16", and "16" read back is
    // 16 again.
    link.ControlToValue();
    EXPECT_FALSE(link.Changed()) << "a value that only went through its control is unchanged";

    Enter(c.kind, c.entered);
    link.ControlToValue();
    EXPECT_TRUE(link.Changed());
    // ASSERT ends the whole test on a refused write, as the checks after it would read a store
    // that was not written.
    ASSERT_TRUE(link.Store(*options));
    EXPECT_FALSE(link.Changed());
    EXPECT_EQ(Stored("Common", "Key"), c.written);
  }
}

TEST_F(ControlLinkTest, AMissingKeyGivesTheDefaultAndIsNotWrittenByLoading) {
  struct Case {
    TLinkKind kind;
    TLinkValue default_value;
    const char* shown;
  } cases[] = {
      {TLinkKind::Integer, int32_t{25}, "25"},
      {TLinkKind::Text, std::string("none"), "none"},
      {TLinkKind::Check, true, "1"},
      {TLinkKind::Float, 2.5, "2.5"},
      {TLinkKind::ComboIndex, int32_t{3}, "3"},
      {TLinkKind::Radio, false, "0"},
      // A default given in another form is read as the kind stores it.
      {TLinkKind::Integer, std::string("0x20"), "32"},
      {TLinkKind::Check, std::string("yes"), "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    // The key "Missing" is never put, so each link falls back on its default value.
    TControlLink link(ControlFor(c.kind), {}, {}, c.kind, c.default_value, "Missing", "Common");
    link.Load(*Options());
    link.ValueToControl();
    EXPECT_EQ(Shown(c.kind), c.shown);
    // Loading must not create the key: the fixture still reports it absent.
    EXPECT_EQ(Stored("Common", "Missing"), "<absent>");
  }
}

TEST_F(ControlLinkTest, CheckControlsRunTheirClickHandlerAfterEveryLoad) {
  // The page's enabling logic hangs on the click handler; setting an unchanged state must still
  // run it, or the dependent controls keep the state they were created with.
  bool dependent_enabled = true;
  // dependent_enabled ends as the last state the handler got; it starts true so a handler that
  // never runs fails the check.
  check_.on_click = [&](bool checked) { dependent_enabled = checked; };
  for (TLinkKind kind : {TLinkKind::Check, TLinkKind::Radio}) {
    Put("Common", "UseRelay", "0");
    check_.checked = false;
    check_.clicks = 0;
    dependent_enabled = true;
    TControlLink link(&check_, {}, {}, kind, false, "UseRelay", "Common");
    link.Load(*Options());
    link.ValueToControl();
    // Exactly one click, although the loaded unchecked state equals the control's state before the
    // load.
    EXPECT_EQ(check_.clicks, 1);
    EXPECT_FALSE(dependent_enabled);
  }
}

TEST_F(ControlLinkTest, ConvertersShowOneFormAndStoreTheOther) {
  struct Case {
    TLinkConverter converter;
    TLinkKind kind;
    const char* stored;
    const char* shown;
    const char* entered;
    const char* written;
  } cases[] = {
      {MsToSeconds, TLinkKind::Integer, "5000", "5", "7", "7000"},
      {MsToSeconds, TLinkKind::Integer, "5999", "5", " 12 ", "12000"},
      // Not a whole number, or too large once multiplied: stored as 0.
      {MsToSeconds, TLinkKind::Integer, "1000", "1", "7.5", "0"},
      {MsToSeconds, TLinkKind::Integer, "1000", "1", "seven", "0"},
      {MsToSeconds, TLinkKind::Integer, "1000", "1", "2147484", "0"},
      {HostConverter, TLinkKind::Text, "mail.xn--bcher-kva.example", "mail.bücher.example",
       "smtp.bücher.example", "smtp.xn--bcher-kva.example"},
      {AddressConverter, TLinkKind::Text, "postmaster@xn--bcher-kva.example",
       "postmaster@bücher.example", "abuse@bücher.example", "abuse@xn--bcher-kva.example"},
  };
  // Worked rows: "5999" milliseconds shows 5, since the conversion drops the remainder; " 12 " is
  // trimmed and stored as 12000; 2147484 seconds would be 2147484000 milliseconds, above the
  // largest 32-bit integer 2147483647, so 0 is stored.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored + std::string(" / ") + c.entered);
    Put("SMTP", "Value", c.stored);
    TControlLink link(&edit_, {}, c.converter, c.kind, {}, "Value", "SMTP");
    TRefHolder<TOptions> options = Options();
    link.Load(*options);
    link.ValueToControl();
    EXPECT_EQ(platform::WideToUtf8(edit_.text), c.shown);
    edit_.text = platform::Utf8ToWide(c.entered);
    link.ControlToValue();
    ASSERT_TRUE(link.Store(*options));
    EXPECT_EQ(Stored("SMTP", "Value"), c.written);
  }
}

TEST_F(ControlLinkTest, APlainEditExchangesTextOfTheCodePage) {
  // A narrow edit exchanges 8-bit text of the system code page instead of wide text.
  FakeEdit plain(/*wide=*/false);
  Put("Common", "Banner", "caf\xE9");  // "café" in windows-1252
  TControlLink link(&plain, {}, {}, TLinkKind::Text, {}, "Banner", "Common");
  link.Load(*Options());
  link.ValueToControl();
  EXPECT_EQ(plain.text, u"café");
  // Characters the code page lacks are stored as '?'.
  plain.text = u"na\u00efve \u20ac \u4e2d";
  link.ControlToValue();
  ASSERT_TRUE(link.Store(*Options()));
  // The euro sign is in the code page, the CJK character is not.
  EXPECT_EQ(Stored("Common", "Banner"), "na\xEFve \x80 ?");
}

TEST_F(ControlLinkTest, ARefusedWriteLeavesTheLinkChanged) {
  Put("Common", "Port", "25");
  TControlLink link(&edit_, {}, {}, TLinkKind::Integer, 0, "Port", "Common");
  TRefHolder<TOptions> options = Options();
  link.Load(*options);
  edit_.text = u"2525";
  link.ControlToValue();
  // Failing both the update and the insert refuses the write whether or not the key exists.
  fake_.Fail("UpdateRecord");
  fake_.Fail("InsertRecord");
  EXPECT_FALSE(link.Store(*options));
  EXPECT_TRUE(link.Changed());
  fake_.Fail("UpdateRecord", false);
  fake_.Fail("InsertRecord", false);
  // Drops the errors the refused write left in the hooks before the retry.
  hooks_.Errors().clear();
  EXPECT_TRUE(link.Store(*options));
  EXPECT_FALSE(link.Changed());
  EXPECT_EQ(Stored("Common", "Port"), "2525");
}

// The constructor throws Error when the control is null or of another adapter class than the kind
// needs; each accepted pair matches ControlFor's choice.
TEST(ControlLinkKinds, AControlOfTheWrongClassIsRefused) {
  FakeEdit edit;
  FakeCheck check;
  FakeIndex index;
  EXPECT_THROW(TControlLink(&edit, {}, {}, TLinkKind::Check, {}, "K", "S"), Error);
  EXPECT_THROW(TControlLink(&check, {}, {}, TLinkKind::ComboIndex, {}, "K", "S"), Error);
  EXPECT_THROW(TControlLink(&index, {}, {}, TLinkKind::Text, {}, "K", "S"), Error);
  EXPECT_THROW(TControlLink(nullptr, {}, {}, TLinkKind::Text, {}, "K", "S"), Error);
  EXPECT_NO_THROW(TControlLink(&check, {}, {}, TLinkKind::Radio, {}, "K", "S"));
  EXPECT_NO_THROW(TControlLink(&index, {}, {}, TLinkKind::TrackBar, {}, "K", "S"));
}

// CoerceToKind converts a value of any form into the kind's stored form: 2.9 truncates to 2, 1e12
// is outside the 32-bit range and gives 0, a Check takes the integer 5 as true but the text "2" as
// false, and times and dates become day counts, noon being 0.5 and six hours past a whole day
// 1.25.
TEST(ControlLinkKinds, ValuesAreReadAsTheKindStoresThem) {
  struct Case {
    TLinkValue value;
    TLinkKind kind;
    TLinkValue expected;
  } cases[] = {
      {std::string("abc"), TLinkKind::Integer, int32_t{0}},
      {std::u16string(u"42"), TLinkKind::ComboIndex, int32_t{42}},
      {2.9, TLinkKind::TrackBar, int32_t{2}},
      {1e12, TLinkKind::Integer, int32_t{0}},
      {std::string("On"), TLinkKind::Check, true},
      {std::string("TRUE"), TLinkKind::Radio, true},
      {std::string("2"), TLinkKind::Check, false},
      {int32_t{5}, TLinkKind::Check, true},
      {int32_t{5}, TLinkKind::Text, std::string("5")},
      {true, TLinkKind::Text, std::string("1")},
      {std::string("12:00:00"), TLinkKind::Time, 0.5},
      {std::string("1899-12-31"), TLinkKind::Date, 1.0},
      {std::string("1899-12-31 06:00:00"), TLinkKind::DateTime, 1.25},
      {std::string("not a date"), TLinkKind::DateTime, 0.0},
      {std::monostate{}, TLinkKind::Float, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CoerceToKind(c.value, c.kind), c.expected) << static_cast<int>(c.kind);
  }
}

}  // namespace
}  // namespace quillon::testing

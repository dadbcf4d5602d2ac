// The general option pages over an empty store show every default, and their extra values
// follow their own rules: the default IMAP rights as nine bits, the delivery time-outs as days
// and a time of day, the dial-up times in a unit, the dial-up choice and connection; a number
// edit without a number stops the apply.
#include <gtest/gtest.h>

#include "model/options.h"
#include "row_values.h"
#include "store_fixture.h"
#include "testsupport/comma_locale.h"

namespace quillon::pages {
namespace {

// Builds the value a row shows when its key is absent from the table default: text becomes a wide
// string, a number its decimal text, a check a bool, and a combo or radio group its index. A
// password is always shown empty.
TLinkValue DefaultShown(const TOptionRow& row) {
  switch (row.kind) {
    case TRowKind::kText:
      return Wide(row.text);
    case TRowKind::kNumber:
      return Wide(std::to_string(row.number));
    case TRowKind::kCheck:
      return row.number != 0;
    case TRowKind::kCombo:
    case TRowKind::kRadioGroup:
      return row.number;
    case TRowKind::kPassword:
      return std::u16string();
  }
  return {};
}

// Gives the text an untouched apply leaves in the store. A check becomes "1" or "0", and a number,
// combo or radio index its decimal text. A password reads as "<absent>" because such an apply does
// not write it.
std::string DefaultStored(const TOptionRow& row) {
  switch (row.kind) {
    case TRowKind::kText:
      return row.text;
    case TRowKind::kCheck:
      return row.number != 0 ? "1" : "0";
    case TRowKind::kPassword:
      return "<absent>";
    default:
      return std::to_string(row.number);
  }
}

using PageValuesTest = PageStoreTest;

TEST_F(PageValuesTest, AbsentKeysShowTheirDefaults) {
  for (TPageId id : kAllPages) {
    SCOPED_TRACE(PageName(id));
    auto page = Open(id);
    for (const TOptionRow& row : page->Rows()) {
      EXPECT_EQ(Shown(*page, row), DefaultShown(row)) << row.key;
    }
    EXPECT_FALSE(page->IsModified());
    // Applying the untouched page writes the defaults of its links and nothing else.
    ASSERT_TRUE(page->Apply());
    for (const TOptionRow& row : page->Rows()) {
      EXPECT_EQ(Stored(row.section, row.key), DefaultStored(row)) << row.key;
    }
  }
  auto protocol = Open<TProtocolOptionsPage>(TPageId::kProtocol);
  // With DefaultAccess absent, all nine rights show checked. The local time-out defaults to ten
  // minutes and the remote one to one hour, both with zero days.
  for (QCheckBox* right : protocol->RightBoxes()) EXPECT_TRUE(right->isChecked());
  EXPECT_EQ(protocol->LocalDays()->text(), QStringLiteral("0"));
  EXPECT_EQ(protocol->LocalTime()->text(), QStringLiteral("00.10.00"));
  EXPECT_EQ(protocol->RemoteDays()->text(), QStringLiteral("0"));
  EXPECT_EQ(protocol->RemoteTime()->text(), QStringLiteral("01.00.00"));
  auto networking = Open<TNetworkingOptionsPage>(TPageId::kNetworking);
  EXPECT_TRUE(networking->LanButton()->isChecked());
  EXPECT_EQ(networking->ConnectionCombo()->currentIndex(), -1);
  // Each dial-up time default is shown in a unit: 1 hour, 10 minutes and 1 hour.
  for (auto [key, value, unit] : {std::tuple{"DUN_ConnOnWaitTime", "1", "Hours"},
                                  std::tuple{"DUN_AutoDisconnectTime", "10", "Minutes"},
                                  std::tuple{"DUN_ForceDisconnectTime", "1", "Hours"}}) {
    EXPECT_EQ(networking->SecondsControls(key).first->text(), QString::fromLatin1(value)) << key;
    EXPECT_EQ(networking->SecondsControls(key).second->currentText(), QString::fromLatin1(unit));
  }
  for (const char* key : {"DefaultAccess", "LocalHostTimeout", "RemoteHostTimeout"}) {
    // The untouched apply above wrote none of these extra values.
    EXPECT_EQ(Stored("Common", key), "<absent>") << key;
  }
  EXPECT_TRUE(messages_.messages.empty());
}

// "-1" shows all nine boxes checked, and an untouched apply writes it back unchanged. 1023 also
// shows all nine, but leaving 0x1FE stores 510, so bits above the ninth are lost once the boxes
// change. "0x21" is read as hex, so bits 0 and 5 are checked, and clearing bit 0 stores 32.
TEST_F(PageValuesTest, DefaultRightsAreNineBits) {
  struct Case {
    const char* stored;
    int checked_mask;     // the boxes shown checked, bit 0 first
    int typed_mask;       // the boxes as left by the administrator
    const char* written;  // what Apply stores
  } cases[] = {
      {"-1", 0x1FF, 0x1FF, "-1"},     // untouched: kept as stored
      {"0", 0, 0x1FF, "511"},         // all nine checked
      {"1023", 0x1FF, 0x1FE, "510"},  // the bits above the boxes are dropped
      {"0x21", 0x21, 0x20, "32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Put("Common", "DefaultAccess", c.stored);
    auto page = Open<TProtocolOptionsPage>(TPageId::kProtocol);
    for (size_t bit = 0; bit < 9; ++bit) {
      EXPECT_EQ(page->RightBoxes()[bit]->isChecked(), ((c.checked_mask >> bit) & 1) != 0) << bit;
    }
    EXPECT_FALSE(page->IsModified());
    for (size_t bit = 0; bit < 9; ++bit) {
      page->RightBoxes()[bit]->setChecked(((c.typed_mask >> bit) & 1) != 0);
    }
    // The page counts as modified only when the boxes left differ from the boxes loaded. For "-1",
    // checking all nine again leaves it unmodified, so the apply keeps "-1".
    EXPECT_EQ(page->IsModified(), c.typed_mask != c.checked_mask);
    ASSERT_TRUE(page->Apply());
    EXPECT_EQ(Stored("Common", "DefaultAccess"), c.written);
    // A successful apply makes the written values the new baseline.
    EXPECT_FALSE(page->IsModified());
  }
}

// A stored time-out is a decimal number of days: the whole part shows as days and the fraction as
// hours, minutes and seconds. 2.25 is 2 days and 6 hours, and 0.00694444444 is about 10/1440 of a
// day, or ten minutes. 1.99999999 rounds to the nearest second, which carries into 2 days at
// 00.00.00. Text that is not a number shows the default.
TEST_F(PageValuesTest, TimeoutsAreDaysAndATimeOfDay) {
  struct Case {
    const char* stored;
    const char* days;
    const char* time;
  } cases[] = {
      {"0.5", "0", "12.00.00"},           {"2.25", "2", "06.00.00"},
      {"0.00694444444", "0", "00.10.00"}, {"1.99999999", "2", "00.00.00"},
      {"no number", "0", "00.10.00"},  // the default
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Put("Common", "LocalHostTimeout", c.stored);
    auto page = Open<TProtocolOptionsPage>(TPageId::kProtocol);
    EXPECT_EQ(page->LocalDays()->text(), QString::fromLatin1(c.days));
    EXPECT_EQ(page->LocalTime()->text(), QString::fromLatin1(c.time));
    EXPECT_FALSE(page->IsModified());
  }

  auto page = Open<TProtocolOptionsPage>(TPageId::kProtocol);
  // Changing either field makes the page modified, and Revert reloads the stored remote value,
  // here the one-hour default.
  page->RemoteDays()->setText(QStringLiteral("1"));
  page->RemoteTime()->setText(QStringLiteral("01.30.15"));
  EXPECT_TRUE(page->IsModified());
  page->Revert();
  EXPECT_EQ(page->RemoteTime()->text(), QStringLiteral("01.00.00"));
  EXPECT_FALSE(page->IsModified());
  page->RemoteDays()->setText(QStringLiteral("1"));
  page->RemoteTime()->setText(QStringLiteral("01.30.15"));
  ASSERT_TRUE(page->Apply());
  // The stored text is parsed back as a number: 1 day plus 1 hour, 30 minutes and 15 seconds is
  // about 1.0626736 days.
  const std::optional<double> stored = ParseOptionFloat(Stored("Common", "RemoteHostTimeout"));
  ASSERT_TRUE(stored);
  EXPECT_NEAR(*stored, 1 + 1 / 24.0 + 30 / 1440.0 + 15 / 86400.0, 1e-12);
  // The local time-out was not touched and keeps its stored text.
  EXPECT_EQ(Stored("Common", "LocalHostTimeout"), "no number");
}

// Each field of hh.mm.ss counts a blank as the digit 0, so "1 .3 .  " is 10 hours and 30 minutes.
// A field with a letter, or fewer than three fields, makes the whole value 0, not just that field.
TEST(TimeOfDay, BlanksAreZeroAndAFieldThatIsNoNumberGivesZero) {
  struct Case {
    const char* text;
    double days;
  } cases[] = {
      {"12.00.00", 0.5},         {"  .  .  ", 0}, {"1 .3 .  ", 10 / 24.0 + 30 / 1440.0},
      {"00.00.01", 1 / 86400.0}, {"ab.10.00", 0}, {"12.00", 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(TimeOfDayFromText(c.text), c.days, 1e-12) << c.text;
}

TEST_F(PageValuesTest, TimeoutsAreWrittenWithAPointUnderACommaLocale) {
  // The comma locale cannot be set on every machine, so the test skips instead of failing. The
  // stored text must use a point whatever the locale; 12.00.00 is 0.5 days.
  testing::ScopedCommaLocale comma;
  if (!comma.Active()) GTEST_SKIP() << comma.Reason();
  auto page = Open<TProtocolOptionsPage>(TPageId::kProtocol);
  page->LocalTime()->setText(QStringLiteral("12.00.00"));
  ASSERT_TRUE(page->Apply());
  EXPECT_EQ(Stored("Common", "LocalHostTimeout"), "0.5");
}

// Seconds are shown in the largest unit that divides them exactly. 5400 is 90 minutes and 7200 is
// 2 hours, while 3601 stays in seconds. 0 shows as hours, and -120 as -2 minutes.
TEST_F(PageValuesTest, DialUpTimesAreShownInAUnit) {
  struct Case {
    const char* stored;
    const char* value;
    const char* unit;
  } cases[] = {
      {"5400", "90", "Minutes"}, {"3601", "3601", "Seconds"}, {"0", "0", "Hours"},
      {"7200", "2", "Hours"},    {"-120", "-2", "Minutes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Put("DUN", "DUN_ConnOnWaitTime", c.stored);
    auto page = Open<TNetworkingOptionsPage>(TPageId::kNetworking);
    auto [value, unit] = page->SecondsControls("DUN_ConnOnWaitTime");
    EXPECT_EQ(value->text(), QString::fromLatin1(c.value));
    EXPECT_EQ(unit->currentText(), QString::fromLatin1(c.unit));
    EXPECT_FALSE(page->IsModified());
  }
  // A negative value is no number of the edit and would stop the apply.
  Put("DUN", "DUN_ConnOnWaitTime", "3600");
  auto page = Open<TNetworkingOptionsPage>(TPageId::kNetworking);
  auto [value, unit] = page->SecondsControls("DUN_ForceDisconnectTime");
  value->setText(QStringLiteral("3"));
  // Unit index 1 is minutes, so 3 is stored as 3 × 60 = 180 seconds.
  unit->setCurrentIndex(1);
  EXPECT_TRUE(page->IsModified());
  ASSERT_TRUE(page->Apply());
  EXPECT_EQ(Stored("DUN", "DUN_ForceDisconnectTime"), "180");
  // With no unit selected, the time is stored as 0 whatever the edit holds.
  unit->setCurrentIndex(-1);
  ASSERT_TRUE(page->Apply());
  EXPECT_EQ(Stored("DUN", "DUN_ForceDisconnectTime"), "0");
}

TEST_F(PageValuesTest, DialUpChoiceAndConnection) {
  // lists counts how often the page asks for the connection list.
  int lists = 0;
  auto connections = [&lists] {
    ++lists;
    return std::vector<std::string>{"isp-a", "isp-b"};
  };
  Put("DUN", "DUN_Enabled", "1");
  Put("DUN", "DUN_Connection", "isp-b");
  auto page = Open<TNetworkingOptionsPage>(TPageId::kNetworking, connections);
  EXPECT_TRUE(page->DialUpButton()->isChecked());
  // The stored connection name selects its entry in the list, here index 1.
  EXPECT_EQ(page->ConnectionCombo()->currentText(), QStringLiteral("isp-b"));
  page->ConnectionCombo()->setCurrentIndex(0);
  // Choosing LAN stores DUN_Enabled as 0, but the combo's choice is still written, so the
  // connection becomes isp-a.
  page->LanButton()->click();
  EXPECT_TRUE(page->IsModified());
  ASSERT_TRUE(page->Apply());
  EXPECT_EQ(Stored("DUN", "DUN_Enabled"), "0");
  EXPECT_EQ(Stored("DUN", "DUN_Connection"), "isp-a");

  // A connection this machine does not know selects nothing, and an apply leaves it stored.
  Put("DUN", "DUN_Connection", "gone");
  // SetObject reloads the page from the store and asks for the connection list again.
  page->SetObject(nullptr);
  EXPECT_EQ(lists, 2) << "the list is read on every load";
  EXPECT_EQ(page->ConnectionCombo()->currentIndex(), -1);
  EXPECT_FALSE(page->IsModified());
  // With nothing selected, the apply keeps the stored connection name instead of writing an empty
  // one, while the dial-up choice is still written.
  page->DialUpButton()->click();
  ASSERT_TRUE(page->Apply());
  EXPECT_EQ(Stored("DUN", "DUN_Connection"), "gone");
  EXPECT_EQ(Stored("DUN", "DUN_Enabled"), "1");
}

TEST_F(PageValuesTest, ANumberEditWithoutANumberStopsTheApply) {
  // An empty edit, trailing letters and a number too large for the edit all count as no number.
  for (const char* text : {"", "12x", "99999999999"}) {
    SCOPED_TRACE(text);
    // messages_ lives for the whole test, so it is cleared to count only this pass's message.
    messages_.messages.clear();
    auto page = Open(TPageId::kCommon);
    dynamic_cast<QLineEdit*>(page->Control("LogDir"))->setText(QStringLiteral("/var/log/q"));
    dynamic_cast<QLineEdit*>(page->Control("MaxHops"))->setText(QString::fromLatin1(text));
    // The failed apply writes nothing, not even the valid LogDir change made before it. It shows
    // one message naming the field and leaves the page modified.
    EXPECT_FALSE(page->Apply());
    EXPECT_EQ(Stored("Common", "LogDir"), "<absent>");
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_NE(messages_.messages[0].find("Max hops"), std::string::npos) << messages_.messages[0];
    EXPECT_TRUE(page->IsModified());
  }
}

}  // namespace
}  // namespace quillon::pages

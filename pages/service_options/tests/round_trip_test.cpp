// Every key of every page's table, in exclusive and in remote mode: the control shows the stored
// value (the default when the key is absent), a changed control makes the page modified, apply
// writes the key in its stored form and leaves the page unmodified, revert shows the stored
// value again, and a new page shows what was written.
#include <QWidget>
#include <algorithm>
#include <functional>

#include "foundation/password_encoding.h"
#include "pages/service_options/archive_page.h"
#include "pages/service_options/dns_page.h"
#include "pages/service_options/log_page.h"
#include "pages/service_options/rules_page.h"
#include "pages/service_options/tests/service_fixture.h"

namespace quillon::pages::service::testing {
namespace {

// One page under test. make builds it on the connection's options and returns a raw pointer, which
// Open puts in a unique_ptr. rows is called again wherever the table is needed, so it must return
// the same rows in the same order each time; before is indexed by position.
struct TPageCase {
  const char* name;
  std::function<TServicePage*(TRefHolder<TOptions>)> make;
  std::span<const TOptionRow> (*rows)();
  // The page's passwords: section and key.
  std::vector<std::pair<const char*, const char*>> passwords;
};

// The DNS and Log pages each have one password, which is checked through DecryptPassword. The
// Archive and Rules pages have none, so only their rows are checked.
const TPageCase kPages[] = {
    {"DNS",
     [](TRefHolder<TOptions> o) { return new TDnsOptionsPage(std::move(o), nullptr, {}); },
     &TDnsOptionsPage::Rows,
     {{"Common", "RSP_UserPass"}}},
    {"Log",
     [](TRefHolder<TOptions> o) { return new TLogOptionsPage(std::move(o), nullptr); },
     &TLogOptionsPage::Rows,
     {{"Common", "DBLogUserPass"}}},
    {"Archive",
     [](TRefHolder<TOptions> o) { return new TArchiveOptionsPage(std::move(o), nullptr); },
     &TArchiveOptionsPage::Rows,
     {}},
    {"Rules",
     [](TRefHolder<TOptions> o) { return new TRulesOptionsPage(std::move(o), nullptr); },
     &TRulesOptionsPage::Rows,
     {}},
};

class RoundTripTest : public ModeTest {
 protected:
  // Every page of the round trip test is made here and gets SetObject(nullptr) before any control
  // is read or changed.
  std::unique_ptr<TServicePage> Open(const TPageCase& c) {
    std::unique_ptr<TServicePage> page(c.make(Options()));
    page->SetObject(nullptr);
    return page;
  }
  // Returns a map keyed by section and key. Keys absent from the store are missing from the map;
  // callers treat that as the default in ExpectShowsStore and as a failure after Apply.
  auto StoredOf(const TPageCase& c) {
    // Each section once: the rows of a page share few sections.
    std::vector<std::string> sections;
    for (const TOptionRow& row : c.rows()) {
      // A linear search keeps first-seen order and is enough for the few sections a page's rows
      // use.
      if (std::find(sections.begin(), sections.end(), row.section) == sections.end()) {
        sections.push_back(row.section);
      }
    }
    return StoredSections(sections);
  }
  void ExpectShowsStore(const TPageCase& c, TServicePage& page) {
    const auto stored = StoredOf(c);
    for (const TOptionRow& row : c.rows()) {
      SCOPED_TRACE(row.key);
      const auto found = stored.find({row.section, row.key});
      // An absent key must show the row's default, sent through the same conversion as a stored
      // value.
      const std::string value = found == stored.end() ? StoredDefault(row) : found->second;
      EXPECT_EQ(Shown(ControlOf(page, row.key)), ShownOfStored(row, value));
    }
  }
};

TEST_P(RoundTripTest, EveryKeyIsShownChangedWrittenAndShownAgain) {
  for (const TPageCase& c : kPages) {
    SCOPED_TRACE(c.name);
    auto page = Open(c);
    ExpectShowsStore(c, *page);
    EXPECT_FALSE(page->IsModified());

    // The shown text of every row, by position, taken before any change so that Revert is checked
    // against the page itself rather than against the store.
    std::vector<std::u16string> before;
    for (const TOptionRow& row : c.rows()) before.push_back(Shown(ControlOf(*page, row.key)));
    // Revert brings every control back.
    for (const TOptionRow& row : c.rows()) Enter(ControlOf(*page, row.key), ChangeOf(row).shown);
    EXPECT_TRUE(page->IsModified());
    page->Revert();
    EXPECT_FALSE(page->IsModified());
    for (size_t n = 0; n < c.rows().size(); ++n) {
      EXPECT_EQ(Shown(ControlOf(*page, c.rows()[n].key)), before[n]) << c.rows()[n].key;
    }

    // Changed again after Revert, because Revert discarded the first changes; these are the values
    // Apply must write.
    for (const TOptionRow& row : c.rows()) Enter(ControlOf(*page, row.key), ChangeOf(row).shown);
    for (auto [section, key] : c.passwords) {
      // Each password gets a text of its own, such as "pw-RSP_UserPass" on the DNS page, so a
      // mix-up between two password keys would show.
      Enter(ControlOf(*page, key), u"pw-" + QString::fromLatin1(key).toStdU16String());
    }
    // A failed ASSERT stops the whole test, later pages included.
    ASSERT_TRUE(page->Apply());
    EXPECT_FALSE(page->IsModified());
    const auto stored = StoredOf(c);
    for (const TOptionRow& row : c.rows()) {
      const auto found = stored.find({row.section, row.key});
      // Every row key must be written, even one whose new value equals its default.
      ASSERT_NE(found, stored.end()) << row.key;
      EXPECT_EQ(found->second, ChangeOf(row).stored) << row.key;
    }
    for (auto [section, key] : c.passwords) {
      // Passwords are stored encrypted, so the store is compared after DecryptPassword rather than
      // as plain text.
      EXPECT_EQ(DecryptPassword(Stored(section, key)), std::string("pw-") + key);
    }

    // A fresh page reads the store again, which shows the written form is read back, not just kept
    // in the first page's controls.
    auto again = Open(c);
    ExpectShowsStore(c, *again);
    for (const TOptionRow& row : c.rows()) {
      EXPECT_EQ(Shown(ControlOf(*again, row.key)), ChangeOf(row).shown) << row.key;
    }
    for (auto [section, key] : c.passwords) {
      // The new page is expected to show fourteen spaces for a stored password, not the password
      // itself.
      EXPECT_EQ(Shown(ControlOf(*again, key)), std::u16string(14, u' '));
    }
    EXPECT_FALSE(again->IsModified());
  }
}

TEST_P(RoundTripTest, TheDnsPagesLookupChoiceAndRelayRulesReachTheStore) {
  {
    TDnsOptionsPage page(Options(), nullptr, {});
    page.SetObject(nullptr);
    // Choosing relay is what makes DNS_UseDNSLookup store "0", as checked below.
    page.RelayButton()->click();
    const auto& tab = page.RelayTab();
    tab.mail_from->setText(QStringLiteral("a@example.com"));
    // The host has a non-ASCII label: it must be stored in its IDNA ASCII form and shown in
    // Unicode again on a new page.
    tab.server->setText(QStringLiteral("relay.bücher.example"));
    tab.port->setText(QStringLiteral("2525"));
    // Adds one relay to the list; it is stored as section Relay1 with Enabled "1".
    tab.add->click();
    EXPECT_TRUE(page.IsModified());
    ASSERT_TRUE(page.Apply());
    EXPECT_FALSE(page.IsModified());
  }
  EXPECT_EQ(Stored("Common", "DNS_UseDNSLookup"), "0");
  EXPECT_EQ(Stored("Relay1", "MailFrom"), "a@example.com");
  EXPECT_EQ(Stored("Relay1", "Server"), "relay.xn--bcher-kva.example");
  EXPECT_EQ(Stored("Relay1", "Port"), "2525");
  EXPECT_EQ(Stored("Relay1", "Enabled"), "1");
  TDnsOptionsPage again(Options(), nullptr, {});
  again.SetObject(nullptr);
  EXPECT_TRUE(again.RelayButton()->isChecked());
  ASSERT_EQ(again.RelayTab().list->topLevelItemCount(), 1);
  // Column 3 of the list shows host and port joined by a colon.
  EXPECT_EQ(again.RelayTab().list->topLevelItem(0)->text(3),
            QStringLiteral("relay.bücher.example:2525"));
  EXPECT_FALSE(again.IsModified());
}

TEST_P(RoundTripTest, TheLevelMetersReachTheStore) {
  {
    TRulesOptionsPage page(Options(), nullptr);
    page.SetObject(nullptr);
    // The index of Meters follows the order of the expected table below: 0 RuleSet1Flags, 1
    // RuleSet2Flags, 2 IfLocalFlags, 3 SMTPAuthFlags.
    for (TRulezzzMeter* meter : page.Meters(0)) meter->SetValue(-4);
    page.Meters(1)[1]->SetValue(2);
    page.Meters(2)[0]->SetValue(-2);
    page.Meters(3)[1]->SetValue(1);
    EXPECT_TRUE(page.IsModified());
    ASSERT_TRUE(page.Apply());
  }
  // Each key's levels after Apply. Meters set above take their new value, and the others keep what
  // the page showed, such as 1 for the first meter of RuleSet2Flags.
  const std::pair<const char*, std::vector<int>> expected[] = {
      {"RuleSet1Flags", {-4, -4, -4, -4, -4}},
      {"RuleSet2Flags", {1, 2}},
      {"IfLocalFlags", {-2, 2}},
      {"SMTPAuthFlags", {3, 1}},
  };
  TRulesOptionsPage again(Options(), nullptr);
  again.SetObject(nullptr);
  // key indexes both expected and the page's Meters, so the two orders must agree.
  for (size_t key = 0; key < std::size(expected); ++key) {
    EXPECT_EQ(Stored("Common", expected[key].first),
              std::to_string(ValueOfLevels(expected[key].second)));
    for (size_t m = 0; m < expected[key].second.size(); ++m) {
      EXPECT_EQ(again.Meters(key)[m]->Value(), expected[key].second[m]) << key << "/" << m;
    }
  }
  // The raw stored text for five levels of -4 is pinned as well, so a change in ValueOfLevels
  // cannot pass unnoticed.
  EXPECT_EQ(Stored("Common", "RuleSet1Flags"), "32767");
}

// Each TEST_P runs once per mode, and ModeName ends the test names with Exclusive or Remote.
INSTANTIATE_TEST_SUITE_P(Modes, RoundTripTest, ::testing::Values(TMode::kExclusive, TMode::kRemote),
                         ModeName);

}  // namespace
}  // namespace quillon::pages::service::testing

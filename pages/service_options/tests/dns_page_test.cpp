// The DNS and relay page: the look-up choice and its enabling, the time-out in seconds, the
// usual port of a connection type, the server list button, and the multi-relay tab's list.
#include "pages/service_options/dns_page.h"

#include <QTest>

#include "editing/frames/confirmation.h"
#include "foundation/password_encoding.h"
#include "pages/service_options/tests/service_fixture.h"
#include "testsupport/option_store_fixture.h"
#include "testsupport/qt/qt_application.h"
#include "testsupport/scripted_confirmations.h"

namespace quillon::pages::service::testing {
namespace {

class DnsPageTest : public quillon::testing::OptionStoreTest {
 protected:
  DnsPageTest() { quillon::testing::EnsureApplication(); }
  // The page is destroyed before the base fixture's teardown runs, so it goes while the store it
  // was built on still exists.
  void TearDown() override {
    page_.reset();
    OptionStoreTest::TearDown();
  }
  // The list editor is empty by default; the server list button test passes its own. Each call
  // builds a new page over the current store, loads it through SetObject(nullptr), and replaces
  // any page opened before.
  TDnsOptionsPage& Open(TDnsOptionsPage::TEditDnsList edit_list = {}) {
    page_ = std::make_unique<TDnsOptionsPage>(Options(), nullptr, std::move(edit_list));
    page_->SetObject(nullptr);
    return *page_;
  }
  QWidget* Control(const char* key) { return ControlOf(*page_, key); }
  static void Click(QAbstractButton* button) { button->click(); }

  std::unique_ptr<TDnsOptionsPage> page_;
  // Collects the messages the page shows, in order, so a test can read them from told.
  quillon::testing::ScriptedConfirmations messages_;
};

// Each step clicks one button (none in the first step) and then checks all the enabling. The DNS
// controls and the list button follow the look-up choice, the relay controls follow the relay
// choice, and the authentication controls need both the relay choice and their checked box.
TEST_F(DnsPageTest, TheLookupChoiceEnablesItsGroupAndAuthenticationNeedsBoth) {
  TDnsOptionsPage& page = Open();
  EXPECT_TRUE(page.LookupButton()->isChecked());
  const struct {
    QAbstractButton* click;
    bool dns, relay, auth;
  } steps[] = {
      {nullptr, true, false, false},
      {page.RelayButton(), false, true, true},
      {static_cast<QAbstractButton*>(Control("RSP_NeedAuth")), false, true, false},
      {page.LookupButton(), true, false, false},
  };
  for (const auto& step : steps) {
    if (step.click != nullptr) Click(step.click);
    for (const char* key : {"DNSHost", "MaxDNSCache", "UDP_DNS_Timeout", "UDP_DNS_Port"}) {
      EXPECT_EQ(Control(key)->isEnabled(), step.dns) << key;
    }
    EXPECT_EQ(page.DnsListButton()->isEnabled(), step.dns);
    for (const char* key : {"RSP_Server", "RSP_ConnType", "RSP_Port", "RSP_NeedAuth"}) {
      EXPECT_EQ(Control(key)->isEnabled(), step.relay) << key;
    }
    for (const char* key : {"RSP_AuthType", "RSP_UserName", "RSP_UserPass"}) {
      EXPECT_EQ(Control(key)->isEnabled(), step.auth) << key;
    }
  }
  // Choosing look-up again undoes the choice but not the unchecked box.
  EXPECT_TRUE(page.IsModified());  // "Authenticate on Server" stays changed
}

TEST_F(DnsPageTest, TheLookupChoiceIsStoredAsAFlag) {
  // "0" loads the relay choice, and a loaded state does not count as a change.
  Put("Common", "DNS_UseDNSLookup", "0");
  TDnsOptionsPage& page = Open();
  EXPECT_TRUE(page.RelayButton()->isChecked());
  EXPECT_TRUE(Control("RSP_Server")->isEnabled());
  EXPECT_FALSE(page.IsModified());
  Click(page.LookupButton());
  EXPECT_TRUE(page.IsModified());
  // Revert brings back the loaded relay choice and clears the modified mark.
  page.Revert();
  EXPECT_TRUE(page.RelayButton()->isChecked());
  EXPECT_FALSE(page.IsModified());
  Click(page.LookupButton());
  ASSERT_TRUE(page.Apply());
  // An applied look-up choice is written as "1", and the page is unmodified afterwards.
  EXPECT_EQ(Stored("Common", "DNS_UseDNSLookup"), "1");
  EXPECT_FALSE(page.IsModified());
}

TEST_F(DnsPageTest, TheTimeOutIsShownInWholeSeconds) {
  // The page keeps whole seconds and drops the rest, so 2500 ms shows as 2. Applying then writes 2
  // × 1000 = 2000, not the original 2500.
  Put("Common", "UDP_DNS_Timeout", "2500");
  TDnsOptionsPage& page = Open();
  EXPECT_EQ(Shown(Control("UDP_DNS_Timeout")), u"2");
  ASSERT_TRUE(page.Apply());
  EXPECT_EQ(Stored("Common", "UDP_DNS_Timeout"), "2000");
}

TEST_F(DnsPageTest, ChoosingAConnectionTypeProposesItsUsualPort) {
  TDnsOptionsPage& page = Open();
  Click(page.RelayButton());
  auto* combo = static_cast<QComboBox*>(Control("RSP_ConnType"));
  auto* port = static_cast<QLineEdit*>(Control("RSP_Port"));
  // Each pass first types 2525, so the expected port can only come from the choice: index 2
  // proposes 465, and indexes 0 and 1 propose 25. The order 2, 1, 2, 0 checks changes of choice in
  // both directions.
  const std::pair<int, const char*> choices[] = {{2, "465"}, {1, "25"}, {2, "465"}, {0, "25"}};
  for (auto [index, expected] : choices) {
    port->setText(QStringLiteral("2525"));
    combo->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt emits only when the user picks an item, so
    // the signal is emitted here by hand.
    emit combo->activated(index);
    EXPECT_EQ(port->text().toStdString(), expected) << index;
  }
  // A load sets the type and leaves the stored port alone.
  Put("Common", "RSP_ConnType", "2");
  Put("Common", "RSP_Port", "1465");
  // A new page over a store holding type 2 with port 1465 must show 1465, not the 465 that a pick
  // would propose.
  TDnsOptionsPage& again = Open();
  EXPECT_EQ(Shown(ControlOf(again, "RSP_Port")), u"1465");
}

TEST_F(DnsPageTest, TheServerListButtonEditsTheAddressesText) {
  std::string given;
  // The editor passed in records the text it is given and answers with a fixed list.
  TDnsOptionsPage& page = Open([&given](QWidget*, const std::string& text) {
    given = text;
    return std::string("10.0.0.1;10.0.0.2");
  });
  static_cast<QLineEdit*>(Control("DNSHost"))->setText(QStringLiteral("10.0.0.1 10.0.0.9"));
  Click(page.DnsListButton());
  // The editor receives the edit's text exactly as typed, blank included, and its answer replaces
  // that text unchanged.
  EXPECT_EQ(given, "10.0.0.1 10.0.0.9");
  EXPECT_EQ(Shown(Control("DNSHost")), u"10.0.0.1;10.0.0.2");
}

TEST_F(DnsPageTest, TheRelayPasswordsAreNeverShown) {
  Put("Common", "RSP_UserPass", "does-not-decode");
  Put("Relay1", "UserPass", "does-not-decode");
  Put("Relay2", "UserPass", EncryptPassword("relay-secret"));
  TDnsOptionsPage& page = Open();
  const auto& tab = page.RelayTab();
  // One that does not decode is not shown either; it is kept as it is.
  EXPECT_EQ(Shown(Control("RSP_UserPass")), u"");
  // The store decides which relay rule comes first, so the index of the undecodable one is looked
  // up rather than assumed.
  const int undecodable =
      page.RelayRules().Rules()[0].Text(kRelayUserPass) == "does-not-decode" ? 0 : 1;
  tab.list->setCurrentItem(tab.list->topLevelItem(undecodable));
  // An undecodable password leaves the edit empty, and replace without typing keeps the stored
  // text as it is.
  EXPECT_EQ(tab.user_pass->text(), QString());
  Click(tab.replace);
  tab.list->setCurrentItem(tab.list->topLevelItem(1 - undecodable));
  // A password that decodes shows as 14 blanks. Replace without typing keeps the encrypted value,
  // which still decrypts to relay-secret after apply.
  EXPECT_EQ(tab.user_pass->text().toStdU16String(), std::u16string(14, u' '));
  Click(tab.replace);
  EXPECT_FALSE(page.RelayRules().Rules()[1 - undecodable].Text(kRelayUserPass).empty());
  ASSERT_TRUE(page.Apply());
  // The common password that never decoded is written back unchanged.
  EXPECT_EQ(Stored("Common", "RSP_UserPass"), "does-not-decode");
  EXPECT_EQ(page.RelayRules().Rules()[undecodable].Text(kRelayUserPass), "does-not-decode");
  EXPECT_EQ(DecryptPassword(page.RelayRules().Rules()[1 - undecodable].Text(kRelayUserPass)),
            "relay-secret");
}

// With no rules, the edits hold a new rule's values: port 25, authentication on, the first
// connection and authentication types, and no server. With no row selected, only add can act.
TEST_F(DnsPageTest, WithoutRelayRulesTheEditsShowANewRuleAndOnlyAddIsOffered) {
  TDnsOptionsPage& page = Open();
  const auto& tab = page.RelayTab();
  EXPECT_EQ(tab.list->topLevelItemCount(), 0);
  EXPECT_EQ(tab.port->text(), QStringLiteral("25"));
  EXPECT_TRUE(tab.need_auth->isChecked());
  EXPECT_EQ(tab.conn_type->currentIndex(), 0);
  EXPECT_EQ(tab.auth_type->currentIndex(), 0);
  EXPECT_TRUE(tab.server->text().isEmpty());
  EXPECT_TRUE(tab.add->isEnabled());
  EXPECT_FALSE(tab.replace->isEnabled());
  EXPECT_FALSE(tab.remove->isEnabled());
}

TEST_F(DnsPageTest, APortThatIsNoPortIsRefusedAndNothingIsAdded) {
  TDnsOptionsPage& page = Open();
  const auto& tab = page.RelayTab();
  // An out-of-range port, one with a letter, an empty one and a negative one each get the
  // invalid-port message and add nothing.
  for (const char* port : {"65536", "12a", "", "-1"}) {
    tab.port->setText(QString::fromLatin1(port));  // as a paste past the digits filter would
    Click(tab.add);
    EXPECT_EQ(tab.list->topLevelItemCount(), 0) << port;
  }
  // Four refusals give four messages in order, and a refused add leaves the page unmodified.
  EXPECT_EQ(messages_.told, std::vector<std::string>(4, kInvalidPort));
  EXPECT_FALSE(page.IsModified());
  // 65535, the highest port, is taken.
  tab.port->setText(QStringLiteral("65535"));
  Click(tab.add);
  EXPECT_EQ(tab.list->topLevelItemCount(), 1);
}

TEST_F(DnsPageTest, TheRelayListIsEditedAndWrittenAsNumberedSections) {
  // Two relay sections, neither of them numbered from 1. The server is stored in its xn-- form.
  Put("relay7", "MailFrom", "first@example.com");
  Put("relay7", "Server", "xn--bcher-kva.example");
  Put("relay7", "Port", "587");
  Put("relay7", "ConnType", "1");
  Put("Relay2", "MailFrom", "second@example.com");
  Put("Relay2", "Enabled", "0");
  TDnsOptionsPage& page = Open();
  const auto& tab = page.RelayTab();
  ASSERT_EQ(tab.list->topLevelItemCount(), 2);
  // The first row is selected and shown in the edits.
  const int first =
      page.RelayRules().Rules()[0].Text(kRelayMailFrom) == "first@example.com" ? 0 : 1;
  tab.list->setCurrentItem(tab.list->topLevelItem(first));
  EXPECT_EQ(tab.mail_from->text(), QStringLiteral("first@example.com"));
  // The server is shown decoded from its stored xn-- form. Column 3 joins it with the port and the
  // name of connection type 1.
  EXPECT_EQ(tab.server->text(), QStringLiteral("bücher.example"));
  EXPECT_EQ(tab.port->text(), QStringLiteral("587"));
  EXPECT_EQ(tab.list->topLevelItem(first)->text(3),
            QStringLiteral("bücher.example:587 (STARTTLS)"));
  // Enabled "0" leaves the second rule unchecked.
  EXPECT_EQ(tab.list->topLevelItem(1 - first)->checkState(0), Qt::Unchecked);
  EXPECT_FALSE(page.IsModified());

  // Checking the box of the second rule changes the list; revert brings it back.
  tab.list->topLevelItem(1 - first)->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(page.IsModified());
  page.Revert();
  EXPECT_FALSE(page.IsModified());
  ASSERT_EQ(tab.list->topLevelItemCount(), 2);

  // Add a rule from the edits, replace the first one's server, delete the second.
  tab.mail_from->setText(QStringLiteral("third@example.com"));
  tab.server->setText(QStringLiteral("relay.example"));
  tab.port->setText(QStringLiteral("2525"));
  tab.user_name->setText(QStringLiteral("jorg@bücher.example"));
  tab.user_pass->setText(QStringLiteral("pw3"));
  // Add appends the rule and selects it. Its user column shows the name as typed, and the password
  // edit changes to the 14-blank placeholder.
  Click(tab.add);
  ASSERT_EQ(tab.list->topLevelItemCount(), 3);
  EXPECT_EQ(tab.list->currentItem(), tab.list->topLevelItem(2));
  EXPECT_EQ(tab.list->topLevelItem(2)->text(4), QStringLiteral("jorg@bücher.example"));
  EXPECT_EQ(tab.user_pass->text().toStdU16String(), std::u16string(14, u' '));
  tab.list->setCurrentItem(tab.list->topLevelItem(1 - first));
  // Removes the rule loaded from Relay2, which leaves the first rule and then the third.
  Click(tab.remove);
  ASSERT_EQ(tab.list->topLevelItemCount(), 2);
  EXPECT_TRUE(page.IsModified());
  ASSERT_TRUE(page.Apply());
  EXPECT_FALSE(page.IsModified());

  // Apply writes the rules as Relay1 and Relay2 in list order. The user name is written in xn--
  // form, the password encrypted, and Enabled and NeedAuth as "1". The old relay7 section is gone,
  // and no Relay3 is left.
  EXPECT_EQ(Stored("Relay1", "MailFrom"), "first@example.com");
  EXPECT_EQ(Stored("Relay1", "Port"), "587");
  EXPECT_EQ(Stored("Relay2", "MailFrom"), "third@example.com");
  EXPECT_EQ(Stored("Relay2", "Enabled"), "1");
  EXPECT_EQ(Stored("Relay2", "Port"), "2525");
  EXPECT_EQ(Stored("Relay2", "NeedAuth"), "1");
  EXPECT_EQ(Stored("Relay2", "UserName"), "jorg@xn--bcher-kva.example");
  EXPECT_EQ(DecryptPassword(Stored("Relay2", "UserPass")), "pw3");
  EXPECT_EQ(Stored("relay7", "MailFrom"), "<absent>");
  EXPECT_EQ(Stored("Relay3", "MailFrom"), "<absent>");

  // Deleting the last rules leaves nothing to replace or delete.
  Click(tab.remove);
  Click(tab.remove);
  EXPECT_EQ(tab.list->topLevelItemCount(), 0);
  EXPECT_FALSE(tab.replace->isEnabled());
  EXPECT_FALSE(tab.remove->isEnabled());
}

}  // namespace
}  // namespace quillon::pages::service::testing

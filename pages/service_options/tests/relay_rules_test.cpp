// The conditional relays as the option store keeps them: which sections count, their order,
// how they are written back, and the list's edits, texts and sorting.
#include "pages/service_options/relay_rules.h"

#include "foundation/password_encoding.h"
#include "testsupport/option_store_fixture.h"

namespace quillon::pages::service {
namespace {

class RelayRulesTest : public quillon::testing::OptionStoreTest {
 protected:
  // Reads a new rule list from the current store on each call.
  TRelayRules Loaded() {
    TRelayRules rules;
    rules.Load(*Options());
    return rules;
  }
  std::vector<std::string> Sections() { return Options()->ReadSections(); }
};

// relay7 and Relays count as relay sections while Rela does not, and Common is no relay.
TEST_F(RelayRulesTest, SectionsBeginningWithRelayLoadInStoreOrderAndWriteBackNumbered) {
  Put("relay7", "MailFrom", "a@one.example");
  Put("Common", "RSP_Server", "kept");
  Put("Relay2", "MailFrom", "b@two.example");
  Put("Relay2", "Extra", "kept line");
  Put("Relays", "RcptTo", "c@three.example");
  Put("Rela", "MailFrom", "not a relay");
  // The store decides the order; the list follows it.
  std::vector<std::string> relay_sections;
  // The expected order comes from ReadSections, the store's own order, with the two sections that
  // are not relays left out.
  for (const std::string& name : Sections()) {
    if (name != "Common" && name != "Rela") relay_sections.push_back(name);
  }
  ASSERT_EQ(relay_sections.size(), 3u);
  TRelayRules rules = Loaded();
  ASSERT_EQ(rules.Rules().size(), 3u);
  for (size_t n = 0; n < 3; ++n) {
    // Each rule keeps every line of its section, Extra included.
    EXPECT_EQ(rules.Rules()[n].Lines(), Options()->ReadSectionValues(relay_sections[n])) << n;
  }
  EXPECT_FALSE(rules.Changed());

  // Unchanged, nothing is written.
  ASSERT_TRUE(rules.Write(*Options()));
  EXPECT_EQ(Stored("relay7", "MailFrom"), "a@one.example");

  rules.SetEnabled(2, true);  // enabled by default already: no change
  EXPECT_FALSE(rules.Changed());
  rules.SetEnabled(2, false);
  EXPECT_TRUE(rules.Changed());
  // A copy taken before Write, to compare with what ends up in the store.
  const std::vector<TRelayRule> written = rules.Rules();
  ASSERT_TRUE(rules.Write(*Options()));
  EXPECT_FALSE(rules.Changed());
  for (size_t n = 0; n < 3; ++n) {
    // The rules are written as Relay1, Relay2 and Relay3 in list order, with the same lines.
    EXPECT_EQ(Options()->ReadSectionValues("Relay" + std::to_string(n + 1)), written[n].Lines());
  }
  EXPECT_EQ(Stored("Relay3", "Enabled"), "0");
  std::vector<std::string> left;
  for (const std::string& name : Sections()) {
    if (IsRelaySection(name)) left.push_back(name);
  }
  EXPECT_EQ(left.size(), 3u);
  // The old names are left empty, while Rela and Common keep their values.
  for (const char* gone : {"relay7", "Relays"}) {
    EXPECT_TRUE(Options()->ReadSectionValues(gone).empty()) << gone;
  }
  EXPECT_EQ(Stored("Rela", "MailFrom"), "not a relay");
  EXPECT_EQ(Stored("Common", "RSP_Server"), "kept");
}

TEST_F(RelayRulesTest, MissingOrMalformedValuesTakeTheDefaults) {
  // "0x1D1" reads as hex, 465, and "twenty-five" falls back to 25. A missing ConnType or AuthType
  // takes 0, a missing Enabled means enabled, and a missing NeedAuth means true.
  Put("Relay1", "Port", "0x1D1");
  Put("Relay1", "NeedAuth", "0");
  Put("Relay2", "Port", "twenty-five");
  Put("Relay2", "ConnType", "2");
  const TRelayRules rules = Loaded();
  const TRelayFields first = rules.Rules()[0].Fields();
  EXPECT_EQ(first.port, 465);
  EXPECT_FALSE(first.need_auth);
  EXPECT_EQ(first.conn_type, 0);
  EXPECT_EQ(first.auth_type, 0);
  EXPECT_TRUE(rules.Rules()[0].Enabled());
  const TRelayFields second = rules.Rules()[1].Fields();
  EXPECT_EQ(second.port, 25);
  EXPECT_TRUE(second.need_auth);
}

TEST_F(RelayRulesTest, RowsShowTheirColumnsAndEditsChangeTheList) {
  TRelayRules rules = Loaded();
  TRelayFields fields;
  fields.mail_from = "a@one.example";
  fields.server = "xn--bcher-kva.example";
  fields.conn_type = 1;
  fields.port = 587;
  fields.user_name = "jorg@xn--bcher-kva.example";
  fields.user_pass = EncryptPassword("pw");
  // Add returns the index of the new rule.
  EXPECT_EQ(rules.Add(fields), 0u);
  EXPECT_EQ(rules.ColumnText(0, TRelayRules::kCheckColumn), u"1");
  EXPECT_EQ(rules.ColumnText(0, TRelayRules::kMailFromColumn), u"a@one.example");
  // The server column decodes the xn-- server and adds the port and the connection type's name:
  // STARTTLS for 1, SSL/TLS for 2, and nothing for 0.
  EXPECT_EQ(rules.ColumnText(0, TRelayRules::kServerColumn), u"bücher.example:587 (STARTTLS)");
  EXPECT_EQ(rules.ColumnText(0, TRelayRules::kUserColumn), u"jorg@bücher.example");
  fields.conn_type = 2;
  fields.port = 465;
  fields.mail_from = "B@two.example";
  EXPECT_EQ(rules.Add(fields), 1u);
  EXPECT_EQ(rules.ColumnText(1, TRelayRules::kServerColumn), u"bücher.example:465 (SSL/TLS)");
  fields.conn_type = 0;
  fields.mail_from = "c@three.example";
  rules.Replace(1, fields);
  EXPECT_EQ(rules.ColumnText(1, TRelayRules::kServerColumn), u"bücher.example:465");
  // Replace keeps the rule enabled.
  EXPECT_EQ(rules.Rules()[1].Text(kRelayEnabled), "1");

  // Deleting selects the row now at the index, or the last; none when the list is empty.
  rules.Add(fields);
  // With three rules, deleting index 1 selects 1. With two left, deleting index 1 selects the last
  // one, 0. Deleting the only rule gives -1.
  EXPECT_EQ(rules.Delete(1), 1);
  EXPECT_EQ(rules.Delete(1), 0);
  EXPECT_EQ(rules.Delete(0), -1);
  // Revert returns to the loaded list, which is empty.
  rules.Revert();
  EXPECT_TRUE(rules.Rules().empty());
  EXPECT_FALSE(rules.Changed());
}

TEST_F(RelayRulesTest, SortingByAColumnIgnoresCaseAndReverses) {
  TRelayRules rules = Loaded();
  for (const char* from : {"b@x", "C@x", "a@x"}) {
    TRelayFields fields;
    fields.mail_from = from;
    rules.Add(fields);
  }
  // Unchecks "C@x", the second rule added.
  rules.SetEnabled(1, false);
  auto order = [&rules] {
    std::u16string all;
    for (size_t n = 0; n < rules.Rules().size(); ++n) {
      all += rules.ColumnText(n, TRelayRules::kMailFromColumn) + u" ";
    }
    return all;
  };
  // Case is ignored, so C@x sorts after b@x.
  rules.Sort(TRelayRules::kMailFromColumn, false);
  EXPECT_EQ(order(), u"a@x b@x C@x ");
  rules.Sort(TRelayRules::kMailFromColumn, true);
  EXPECT_EQ(order(), u"C@x b@x a@x ");
  rules.Sort(TRelayRules::kCheckColumn, false);
  EXPECT_EQ(order(), u"C@x b@x a@x ");  // the unchecked row first, the others in their order
}

}  // namespace
}  // namespace quillon::pages::service

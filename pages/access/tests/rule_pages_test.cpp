// The rule set pages over the demo store: the flag word each panel stores, the strict modified
// answer of the address rule panel, and deletions held until Apply.
#include "pages/access/rule_pages.h"
#include "pages/access/access_keys.h"
#include "pages/access/tests/access_fixture.h"

namespace quillon::pages {
namespace {

constexpr const char* kAddressRules = "Access lists > Advanced rulesets > Address rules";
constexpr const char* kIpHostRules = "Access lists > Advanced rulesets > IP/Host rules";

class RulePagesTest : public AccessFixture {
 protected:
  // The stored rule with the pattern, read through the model; number 0 when there is none.
  struct Stored {
    // Stays 0 when no rule has the pattern, since rule numbers in use are not 0.
    int32_t number = 0;
    int32_t word = 0;
    std::string error_text;
    std::string comment;
  };
  // The opened set is held only for this call; the walk stops at the first rule with the pattern
  // by returning false.
  Stored StoredRule(TRules* opened, const std::string& pattern) {
    TRefHolder<TRules> rules(opened);
    Stored found;
    rules->ForEach([&](TRule& rule) {
      if (rule.Pattern() != pattern) return true;
      found = {rule.Number(), rule.Weights(), rule.ErrorText(), rule.Comment()};
      return false;
    });
    return found;
  }
  int RuleCount(TRules* opened) {
    TRefHolder<TRules> rules(opened);
    int count = 0;
    // ++count > 0 is always true, so every rule is counted.
    rules->ForEach([&](TRule&) { return ++count > 0; });
    return count;
  }
  void SelectPattern(TRulesPage& page, const std::string& pattern) {
    ASSERT_TRUE(page.Grid().FindRow(kPatternKey, pattern)) << pattern;
    page.Grid().NotifyItemFocus();
  }
};

// Read from the cases: forward is the top bit, reverse bit 30, auth bit 29, the local weight bits
// 0 to 2 and the relay weight bits 3 to 5; a weight n from 1 to 4 is stored as n-1 and -n as 3+n,
// so local -2 and relay 3 give 5 | (2 << 3) = 21.
TEST_F(RulePagesTest, AddressRuleStoresTestBitsAndWeights) {
  struct Case {
    const char* pattern;
    bool reverse, forward, auth;
    int local, relay;
    int32_t word;
    const char* test_text;
  } cases[] = {
      {"*@a.example", true, false, true, 1, 1, (1 << 30) | (1 << 29), "R-A"},
      {"*@b.example", false, false, false, -2, 3, 21, "---"},
      {"*@c.example", true, true, true, 4, -4, INT32_MIN | (3 << 29) | 3 | (7 << 3), "RFA"},
      {"*@d.example", false, true, false, -1, 2, INT32_MIN | 4 | (1 << 3), "-F-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    auto& page = Open<TAddressRulesPage>(kAddressRules);
    page.Execute(TPageAction::Add);
    TAddressRulePanel& panel = page.Panel();
    panel.PatternEdit()->setText(c.pattern);
    panel.ReverseBox()->setChecked(c.reverse);
    panel.ForwardBox()->setChecked(c.forward);
    panel.AuthBox()->setChecked(c.auth);
    panel.LocalMeter()->SetValue(c.local);
    panel.RelayMeter()->SetValue(c.relay);
    panel.ErrorTextEdit()->setText("550 No");
    ASSERT_TRUE(page.Apply());
    ASSERT_TRUE(page.Grid().FindRow(kPatternKey, c.pattern));
    // The grid's test column shows R, F and A for the three boxes in that order, with - for each
    // box left clear.
    EXPECT_EQ(page.Grid().Selected()->GetStr(kTestKey), c.test_text);
    const Stored stored = StoredRule(OpenAddressRules(drivers_), c.pattern);
    EXPECT_EQ(stored.word, c.word);
    EXPECT_EQ(stored.error_text, "550 No");
    // A new rule comes after the highest number in use.
    EXPECT_EQ(stored.number, RuleCount(OpenAddressRules(drivers_)));
  }
}

// Five three-bit fields with the same coding: local at bit 0, relay at 3, SMTP at 6, POP3 at 9 and
// IMAP at 12, with the IP flag in the top bit; the all-1 case leaves only INT32_MIN.
TEST_F(RulePagesTest, IpHostRuleStoresTheIpBitAndFiveWeights) {
  struct Case {
    const char* pattern;
    bool is_ip;
    int smtp, pop3, imap, local, relay;
    int32_t word;
  } cases[] = {
      {"10.0.0.1", true, 1, 1, 1, 1, 1, INT32_MIN},
      {"*.example", false, -1, 2, -3, 4, -4, (4 << 6) | (1 << 9) | (6 << 12) | 3 | (7 << 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    auto& page = Open<TIpHostRulesPage>(kIpHostRules);
    page.Execute(TPageAction::Add);
    TIpHostRulePanel& panel = page.Panel();
    panel.PatternEdit()->setText(c.pattern);
    panel.IsIpBox()->setChecked(c.is_ip);
    const int weights[] = {c.smtp, c.pop3, c.imap, c.local, c.relay};
    for (int n = 0; n < 5; ++n) panel.Meter(n)->SetValue(weights[n]);
    ASSERT_TRUE(page.Apply());
    EXPECT_EQ(StoredRule(OpenIpHostRules(drivers_), c.pattern).word, c.word);
  }
}

TEST_F(RulePagesTest, BitsOutsideTheFieldsAreNotKept) {
  {
    TRefHolder<TIP_Host_RS> rules(OpenIpHostRules(drivers_));
    TWriteOperation write(*rules);
    TRefHolder<TRule> rule(rules->NewRecord());
    rule->SetNumber(9);
    rule->SetPattern("odd.example");
    rule->SetWeights((1 << 20) | (1 << 29) | 2);
    TRefHolder<TRule> stored(rules->Insert(rule->ChangesBlock()));
    ASSERT_TRUE(stored);
  }
  auto& page = Open<TIpHostRulesPage>(kIpHostRules);
  SelectPattern(page, "odd.example");
  page.Panel().CommentEdit()->setText("saved again");
  ASSERT_TRUE(page.Apply());
  const Stored stored = StoredRule(OpenIpHostRules(drivers_), "odd.example");
  EXPECT_EQ(stored.number, 9);
  // Saved again through the page, only the local weight field's 2 is left, and the number is kept.
  EXPECT_EQ(stored.word, 2);
  EXPECT_EQ(stored.comment, "saved again");
}

// Modified is judged against the loaded values, so putting auth, the local weight and the comment
// back as they were clears it.
TEST_F(RulePagesTest, AddressRuleSetBackToItsLoadedValuesIsNotModified) {
  auto& page = Open<TAddressRulesPage>(kAddressRules);
  SelectPattern(page, "*@spam.example");
  TAddressRulePanel& panel = page.Panel();
  panel.AuthBox()->setChecked(true);
  panel.LocalMeter()->SetValue(3);
  panel.CommentEdit()->setText("changed");
  EXPECT_TRUE(page.IsModified());
  panel.AuthBox()->setChecked(false);
  panel.LocalMeter()->SetValue(-1);
  panel.CommentEdit()->setText("Known spammer");
  EXPECT_FALSE(page.IsModified());
}

TEST_F(RulePagesTest, DeletedRulesLeaveTheStoreAtApply) {
  auto& page = Open<TIpHostRulesPage>(kIpHostRules);
  SelectPattern(page, "192.168.*");
  page.Execute(TPageAction::Delete);
  // The delete is held by the page, so the store still has both rules until Apply.
  EXPECT_EQ(RuleCount(OpenIpHostRules(drivers_)), 2);
  ASSERT_TRUE(page.Apply());
  EXPECT_EQ(RuleCount(OpenIpHostRules(drivers_)), 1);
  EXPECT_EQ(StoredRule(OpenIpHostRules(drivers_), "192.168.*").number, 0);
  EXPECT_FALSE(page.IsModified());
}

}  // namespace
}  // namespace quillon::pages

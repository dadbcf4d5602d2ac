// The access rules tester over a demo server folder: lists, rule sets and rule options written
// through the object model, read back by the tester's reader and tested.

#include <string>
#include <vector>

#include "exclusive_session.h"
#include "rules/store.h"
#include "rules/tester.h"

namespace quillon::testing {
namespace {

using rules::LevelOfCode;
using rules::RecipientProblem;
using rules::TRuleOptions;

// Which list or rule set an Entry is stored in; Open maps each value to its set, and ClearAll
// walks every value from kIpWL to kAddrRule, so those two must stay first and last.
enum Where { kIpWL, kIpBL, kHostWL, kHostBL, kAddrWL, kAddrBL, kIpHostRule, kAddrRule };

// INT32_MIN, the sign bit alone, is the pattern flags value every Entry gets unless it names
// another, as the "^$" entry and the regular expressions of the second test do with 0.
constexpr int32_t kWildcards = INT32_MIN;
// Bit 29 of a rule's weights; the cases expect a rule with it to be skipped unless the input says
// the client authenticated.
constexpr uint32_t kAuth = 1u << 29;
// Bit 30; the cases expect address rules with it to match the sender and show as "Address Rules
// (MAIL FROM)".
constexpr uint32_t kFrom = 1u << 30;
// The recipient test of address rules, the IP test of IP and host rules.
constexpr uint32_t kHigh = 1u << 31;

// Every field at the code of the level.
constexpr uint32_t All(int level) {
  // Levels 1 to 4 give codes 0 to 3 and levels -1 to -4 give codes 4 to 7, so each fits in 3 bits;
  // e.g. 2 gives 1 and -2 gives 5.
  const uint32_t code = level > 0 ? level - 1 : 3 - level;
  uint32_t vector = 0;
  // Five 3-bit fields side by side, bits 0 to 14, below the flag bits 29 to 31; e.g. All(3) puts
  // code 2 in each: 2 + 16 + 128 + 1024 + 8192 = 0x2492.
  for (int field = 0; field < 5; ++field) vector |= code << (3 * field);
  return vector;
}
// Local and relay fields only.
constexpr uint32_t LocalRelay(int local, int relay) {
  const auto code = [](int level) -> uint32_t { return level > 0 ? level - 1 : 3 - level; };
  // Same mapping as All for the first two fields only, the other three left at 0; e.g.
  // LocalRelay(1, -2) = 0 | 5 << 3 = 40.
  return code(local) | code(relay) << 3;
}

// One row to store: where picks the set, levels are the rule weights and flags the pattern flags;
// Store gives lists only the pattern and flags, so levels matter only for rules.
struct Entry {
  Where where;
  std::string pattern;
  uint32_t levels = 0;
  int32_t flags = kWildcards;
};

// One scenario of the combined test: the entries and options stored first, the tester's input,
// then the results expected back.
struct Case {
  const char* name;
  std::vector<Entry> entries;
  rules::TTestInput input;
  TRuleOptions options;
  // Expected results.
  std::string smtp;
  // pop and imap default to "Allowed", so cases that care only about SMTP end at the smtp text.
  std::string pop = "Allowed";
  std::string imap = "Allowed";
  std::vector<std::string> rows{};  // types of the matching rows, connection rows first
  int smtp_level = 0;               // checked when not 0
  // Cases that expect a problem here also expect empty texts and no rows.
  RecipientProblem problem = RecipientProblem::kNone;
};

// The host name the remote-recipient case's pattern starts with, "@mx.test.example:".
TRuleOptions RelayHost() {
  TRuleOptions options;
  options.mail_server_host_name = "mx.test.example";
  return options;
}
// With rule set 2's result not used, the case expects the recipient to start again and keep the
// default relay refusal.
TRuleOptions NoRuleSet2Result() {
  TRuleOptions options;
  options.use_rule_set2_result = false;
  return options;
}
TRuleOptions IfLocal() {
  TRuleOptions options;
  options.use_if_local = true;
  return options;
}

// Expected SMTP text when nothing raises relay; kRelayAllowed is the text when relay is allowed as
// well.
const char kDefault[] = "Allowed, Local allowed, Relay refused";
const char kRelayAllowed[] = "Allowed, Local allowed, Relay allowed";

// Fixture over ExclusiveSession's drivers_: each case clears all eight sets, stores its entries
// and options, and reads them back through rules::ReadRulesConfig.
class AccessRulesTest : public ExclusiveSession {
 protected:
  TCustomSet* Open(Where where) {
    switch (where) {
      case kIpWL:
        return OpenIpWhiteList(drivers_);
      case kIpBL:
        return OpenIpBlackList(drivers_);
      case kHostWL:
        return OpenHostWhiteList(drivers_);
      case kHostBL:
        return OpenHostBlackList(drivers_);
      case kAddrWL:
        return OpenAddrWhiteList(drivers_);
      case kAddrBL:
        return OpenAddrBlackList(drivers_);
      case kIpHostRule:
        return OpenIpHostRules(drivers_);
      case kAddrRule:
        return OpenAddressRules(drivers_);
    }
    // Reached only for a value outside the enum; the callers' assertions or use of the set then
    // fail.
    return nullptr;
  }

  void ClearAll() {
    for (int where = kIpWL; where <= kAddrRule; ++where) {
      TRefHolder<TCustomSet> set(Open(static_cast<Where>(where)));
      ASSERT_TRUE(set);
      set->Clear();
    }
  }

  // Rules get consecutive numbers from 1 in the order given, one counter across both rule sets;
  // the "+2 then -2" and "-2 then +2" cases rely on that order.
  void Store(const std::vector<Entry>& entries) {
    int32_t number = 0;
    for (const Entry& entry : entries) {
      if (entry.where == kIpHostRule || entry.where == kAddrRule) {
        TRefHolder<TRules> set(static_cast<TRules*>(Open(entry.where)));
        TRefHolder<TRule> rule(set->NewRecord());
        rule->SetNumber(++number);
        rule->SetPattern(entry.pattern);
        rule->SetWeights(static_cast<int32_t>(entry.levels));
        rule->SetPatternFlags(entry.flags);
        // A null result means the set refused the row; ASSERT_TRUE ends this helper and names the
        // pattern.
        TRefHolder<TRule> stored(set->Insert(rule->ChangesBlock()));
        ASSERT_TRUE(stored) << entry.pattern;
      } else {
        TRefHolder<TPatterns> set(static_cast<TPatterns*>(Open(entry.where)));
        TRefHolder<TPattern> pattern(set->NewRecord());
        pattern->SetPattern(entry.pattern);
        pattern->SetFlags(entry.flags);
        TRefHolder<TPattern> stored(set->Insert(pattern->ChangesBlock()));
        ASSERT_TRUE(stored) << entry.pattern;
      }
    }
  }

  // Writes every option under "Common" while a TWriteOperation on the options set is alive, so a
  // case with {} options resets all of them to TRuleOptions defaults.
  void Store(const TRuleOptions& o) {
    TRefHolder<TOptions> options(OpenOptions(drivers_));
    ASSERT_TRUE(options);
    TWriteOperation writing(*options);
    // Flag words are written as int32_t, so a word with bit 31 set is stored negative.
    const auto integer = [&](const char* key, uint32_t value) {
      ASSERT_TRUE(options->WriteInteger("Common", key, static_cast<int32_t>(value)));
    };
    integer("RuleSet1Flags", o.rule_set1);
    integer("SMTPAuthFlags", o.smtp_auth);
    integer("RuleSet2Flags", o.rule_set2);
    integer("IfLocalFlags", o.if_local);
    ASSERT_TRUE(options->WriteBool("Common", "UseRuleSet1Res", o.use_rule_set1_result));
    ASSERT_TRUE(options->WriteBool("Common", "UseRuleSet2Res", o.use_rule_set2_result));
    ASSERT_TRUE(options->WriteBool("Common", "UseIfLocalFlags", o.use_if_local));
    ASSERT_TRUE(options->WriteString("Common", "MailServerHostName", o.mail_server_host_name));
  }
};

TEST_F(AccessRulesTest, CombinedLevelsOfListsAndRuleSets) {
  // Each case is an aggregate in Case's member order: name, entries, input, options, then smtp,
  // pop and imap texts, row types, SMTP level and recipient problem; omitted trailing members keep
  // their defaults. As the cases use it, the input is IP, host, authenticated, sender, recipient.
  const Case cases[] = {
      {"nothing matches, default options",
       {},
       {"10.1.1.1", "mx.other.example", false, "a@b.example", "c@d.example"},
       {},
       kDefault},
      {"white list beats black list (IP white, IP black)",
       {{kIpWL, "10.0.0.1"}, {kIpBL, "10.0.0.*"}},
       {"10.0.0.1"},
       {},
       kRelayAllowed,
       "Allowed",
       "Allowed",
       {"IP White List", "IP Black List"},
       4},
      {"white list beats black list (IP black, host white)",
       {{kIpBL, "10.0.0.*"}, {kHostWL, "mx.partner.example"}},
       {"10.0.0.1", "MX.partner.example"},
       {},
       kRelayAllowed,
       "Allowed",
       "Allowed",
       {"IP Black List", "Host White List"},
       4},
      {"black list beats a rule of +3",
       {{kIpBL, "10.0.0.1"}, {kIpHostRule, "10.0.0.*", kHigh | All(3)}},
       {"10.0.0.1"},
       {},
       "Refused",
       "Refused",
       "Refused",
       {"IP Black List", "IP Rules"},
       -3},
      {"a rule of -4 beats the white list",
       {{kHostWL, "mx.partner.example"}, {kIpHostRule, "mx.partner.example", All(-4)}},
       {"", "mx.partner.example"},
       {},
       "Refused",
       "Refused",
       "Refused",
       {"Host White List", "Host Rules"},
       -4},
      {"+2 then -2 gives -2",
       {{kIpHostRule, "10.*", kHigh | All(2)}, {kIpHostRule, "10.0.*", kHigh | All(-2)}},
       {"10.0.0.1"},
       {},
       "Refused",
       "Refused",
       "Refused",
       {"IP Rules", "IP Rules"},
       -2},
      {"-2 then +2 gives -2",
       {{kIpHostRule, "10.*", kHigh | All(-2)}, {kIpHostRule, "10.0.*", kHigh | All(2)}},
       {"10.0.0.1"},
       {},
       "Refused",
       "Refused",
       "Refused",
       {"IP Rules", "IP Rules"},
       -2},
      {"IP rules are not tried on the host, host rules not on the IP",
       {{kIpHostRule, "*", All(-4)}, {kIpHostRule, "*", kHigh | All(4)}},
       {"10.0.0.1", "mx.example"},
       {},
       "Refused",
       "Refused",
       "Refused",
       {"IP Rules", "Host Rules"},
       -4},
      {"alternatives match any ending whatever the case",
       {{kHostBL, "*.spam.example;*.junk.example"}},
       {"", "MX1.Junk.EXAMPLE"},
       {},
       "Refused",
       "Refused",
       "Refused",
       {"Host Black List"},
       -3},
      {"a full stop matches only a full stop",
       {{kHostBL, "*.spam.example;*.junk.example"}},
       {"", "mx1.junkxexample"},
       {},
       kDefault},
      {"a rule that needs authentication is skipped without it",
       {{kIpHostRule, "10.*", kHigh | kAuth | All(-4)}},
       {"10.0.0.1"},
       {},
       kDefault},
      {"with authentication: the rule, then the authentication levels",
       {{kIpHostRule, "10.*", kHigh | kAuth | LocalRelay(1, -2)}},
       {"10.0.0.1", "", true},
       {},
       kRelayAllowed,
       "Allowed",
       "Allowed",
       {"IP Rules"}},
      {"a refused connection without addresses skips the address part",
       {{kIpBL, "10.*"}, {kAddrWL, "*"}},
       {"10.0.0.1"},
       {},
       "Refused",
       "Refused",
       "Refused",
       {"IP Black List"}},
      {"the sender is tested even when empty",
       {{kAddrWL, "^$", 0, 0}},
       {"10.0.0.1"},
       {},
       kRelayAllowed,
       "Allowed",
       "Allowed",
       {"White list Address (MAIL FROM)"}},
      {"sender lists and sender rules",
       {{kAddrBL, "*@spam.example"},
        {kAddrRule, "*@SPAM.example", kFrom | LocalRelay(-4, -4)},
        {kAddrRule, "*@spam.example", kHigh | LocalRelay(4, 4)}},
       {"", "", false, "bulk@spam.example"},
       {},
       "Refused",
       "Refused",
       "Refused",
       {"Black list Address (MAIL FROM)", "Address Rules (MAIL FROM)"},
       -3},
      {"a remote recipient is tested behind the server's name",
       {{kAddrRule, "@mx.test.example:*@remote.example", kHigh | LocalRelay(1, 2)}},
       {"", "", false, "", "bob@remote.example"},
       RelayHost(),
       kRelayAllowed,
       "Allowed",
       "Allowed",
       {"Address Rules (RCPT TO)"}},
      {"a local recipient without domain gets the user's domain",
       {{kAddrBL, "alice@example.com"}},
       {"", "", false, "", "ALICE"},
       {},
       "Refused",
       "Refused",
       "Refused",
       {"Black list Address (RCPT TO)"}},
      {"a recipient that does not split ends the test",
       {},
       {"", "", false, "", "\"open@example.com"},
       {},
       "",
       "",
       "",
       {},
       0,
       RecipientProblem::kInvalid},
      {"a remote recipient without domain ends the test",
       {},
       {"", "", false, "", "nobody"},
       {},
       "",
       "",
       "",
       {},
       0,
       RecipientProblem::kNoDomain},
      {"a source route is tested as given",
       {{kAddrWL, "@relay.example:*"}},
       {"", "", false, "", "@relay.example:x@y.example"},
       {},
       kRelayAllowed,
       "Allowed",
       "Allowed",
       {"White list Address (RCPT TO)"}},
      {"the recipient starts again from rule set 2 when its result is not used",
       {{kAddrRule, "a@b.example", kFrom | LocalRelay(1, 4)}},
       {"", "", false, "a@b.example", "c@d.example"},
       NoRuleSet2Result(),
       kDefault,
       "Allowed",
       "Allowed",
       {"Address Rules (MAIL FROM)"}},
      {"the recipient keeps the sender's result when it is used",
       {{kAddrRule, "a@b.example", kFrom | LocalRelay(1, 4)}},
       {"", "", false, "a@b.example", "c@d.example"},
       {},
       kRelayAllowed,
       "Allowed",
       "Allowed",
       {"Address Rules (MAIL FROM)"}},
      {"a local sender adds the local levels when asked",
       {},
       {"", "", false, "Bob@Example.COM"},
       IfLocal(),
       kRelayAllowed},
      {"a remote sender does not",
       {},
       {"", "", false, "bob@elsewhere.example"},
       IfLocal(),
       kDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from empty sets, so entries of one case cannot match in the next.
    ClearAll();
    Store(c.entries);
    Store(c.options);
    std::vector<std::string> problems;
    // Read back from the stores rather than taken from the entries, so both the writing and the
    // reading are covered.
    const rules::TRulesConfig config = rules::ReadRulesConfig(drivers_, problems);
    EXPECT_EQ(problems, std::vector<std::string>{});
    const rules::TRulesTester tester(config, rules::LocalUsersOf(drivers_));
    EXPECT_EQ(tester.Problems(), std::vector<std::string>{});
    const rules::TTestResult result = tester.Test(c.input);
    EXPECT_EQ(result.recipient_problem, c.problem);
    EXPECT_EQ(result.smtp_text, c.smtp);
    EXPECT_EQ(result.pop_text, c.pop);
    EXPECT_EQ(result.imap_text, c.imap);
    std::vector<std::string> rows;
    // Connection rows go first, then address rows, the order the cases list them in.
    for (const auto& row : result.connection_rows) rows.push_back(row.type);
    for (const auto& row : result.address_rows) rows.push_back(row.type);
    EXPECT_EQ(rows, c.rows);
    // Zero means unchecked, so no case can expect SMTP level 0.
    if (c.smtp_level != 0) {
      // The SMTP field's code turned back into a level, e.g. code 5 into -2.
      EXPECT_EQ(LevelOfCode(rules::FieldCode(result.levels, rules::kSmtp)), c.smtp_level);
    }
  }
}

// One unparsable pattern must not keep the tester from using the rest.
TEST_F(AccessRulesTest, APatternThatDoesNotCompileIsReportedAndTheOthersStillMatch) {
  ClearAll();
  Store({{kHostBL, "mx(", 0, 0}, {kHostBL, "^MX\\d\\.", 0, 0}});
  std::vector<std::string> problems;
  const rules::TRulesTester tester(rules::ReadRulesConfig(drivers_, problems),
                                   rules::LocalUsersOf(drivers_));
  // Only the tester's own problems are checked here; the one expected quotes the pattern.
  ASSERT_EQ(tester.Problems().size(), 1u);
  EXPECT_NE(tester.Problems()[0].find("\"mx(\""), std::string::npos) << tester.Problems()[0];
  // Only the host is given; "mx1.example" is expected to match "^MX\\d\\." despite the different
  // case.
  const rules::TTestResult result = tester.Test({"", "mx1.example"});
  ASSERT_EQ(result.connection_rows.size(), 1u);
  EXPECT_EQ(result.connection_rows[0].pattern, "^MX\\d\\.");
  EXPECT_EQ(result.smtp_text, "Refused");
}

// No ClearAll: the content CreateDemoServer wrote is tested as it is.
TEST_F(AccessRulesTest, TheDemoContentAsShipped) {
  std::vector<std::string> problems;
  const rules::TRulesTester tester(rules::ReadRulesConfig(drivers_, problems),
                                   rules::LocalUsersOf(drivers_));
  EXPECT_EQ(problems, std::vector<std::string>{});
  EXPECT_EQ(tester.Problems(), std::vector<std::string>{});
  // The host black list's "*.spam.example" and the address rule for senders of spam.example.
  const rules::TTestResult spam =
      tester.Test({"10.9.9.9", "relay.SPAM.example", false, "x@spam.example"});
  EXPECT_EQ(spam.smtp_text, "Refused");
  // This machine's IP rule: local and relay at +4.
  const rules::TTestResult local = tester.Test({"127.0.0.1", "", false, "", "a@b.example"});
  EXPECT_EQ(local.smtp_text, kRelayAllowed);
}

}  // namespace
}  // namespace quillon::testing

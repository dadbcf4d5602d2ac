#pragma once
// The access rules tester: a client's IP address, host name and envelope addresses tested
// against every black and white list and both rule sets, with the levels combined the way the
// server combines them.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/levels.h"
#include "rules/patterns.h"

namespace quillon::rules {

// A list entry or a rule: its pattern and pattern flags, and for a rule its flag word (tag 3:
// a level vector with the switch bits 29 to 31).
struct TRuleEntry {
  std::string pattern;
  int32_t pattern_flags = 0;
  uint32_t levels = 0;
};

// The options of the section "Common" that the test reads, with their defaults.
struct TRuleOptions {
  uint32_t rule_set1 = 32;
  uint32_t smtp_auth = 18;
  uint32_t rule_set2 = 32;
  uint32_t if_local = 8;
  bool use_rule_set1_result = true;
  bool use_rule_set2_result = true;
  bool use_if_local = false;
  std::string mail_server_host_name;
};

struct TRulesConfig {
  std::vector<TRuleEntry> ip_white, ip_black, host_white, host_black, address_white, address_black;
  std::vector<TRuleEntry> ip_host_rules, address_rules;
  TRuleOptions options;
};

// Whether the upper-cased local part and domain name a local user. With an empty domain the
// look-up fills in the user's domain.
using LocalUserLookup = std::function<bool(std::string_view local_part, std::string& domain)>;

struct TTestInput {
  std::string ip{};
  std::string host{};
  bool authenticated = false;
  std::string mail_from{};
  std::string rcpt_to{};
};

struct TMatchRow {
  std::string type;
  std::string pattern;
  uint32_t levels = 0;
};

enum class RecipientProblem { kNone, kInvalid, kNoDomain };

struct TTestResult {
  std::vector<TMatchRow> connection_rows;
  std::vector<TMatchRow> address_rows;
  // The combined vector when the test ended.
  uint32_t levels = 0;
  // The test ended at the recipient with this problem; the texts below are empty then.
  RecipientProblem recipient_problem = RecipientProblem::kNone;
  std::string message;
  // "Allowed, Local allowed, Relay refused", "Refused"; "Allowed" or "Refused".
  std::string smtp_text;
  std::string pop_text;
  std::string imap_text;
};

// Splits an address into local part and domain. The local part may be quoted ("a@b"@host);
// without "@" the domain is empty. False for an empty local part, an unclosed quote, text after
// the closing quote other than "@", an empty domain after "@" or a second "@".
bool SplitAddress(std::string_view address, std::string& local_part, std::string& domain);

class TRulesTester {
 public:
  // Compiles every pattern once. Patterns that do not compile and pattern files that cannot be
  // read are listed in Problems() and match nothing.
  TRulesTester(const TRulesConfig& config, LocalUserLookup local_users,
               const PatternFileReader& files = {});

  // One test at a time: the tester's match data is shared by its tests.
  TTestResult Test(const TTestInput& input) const;
  const std::vector<std::string>& Problems() const { return problems_; }

 private:
  struct TCompiled {
    std::string pattern;
    uint32_t levels;
    TEntryPattern matcher;
  };
  using TCompiledList = std::vector<TCompiled>;

  TCompiledList Compile(const std::vector<TRuleEntry>& entries, uint32_t fixed_levels,
                        bool use_fixed, std::string_view where, const PatternFileReader& files);
  // Adds a row for and combines every matching entry whose flag word passes `take`.
  void Visit(const TCompiledList& list, std::string_view type, std::string_view text,
             const std::function<bool(uint32_t)>& take, std::vector<TMatchRow>& rows,
             uint32_t& vector) const;
  bool IsLocal(std::string_view local_part, std::string& domain) const;

  TRuleOptions options_;
  LocalUserLookup local_users_;
  std::vector<std::string> problems_;
  TCompiledList ip_white_, ip_black_, host_white_, host_black_, address_white_, address_black_;
  TCompiledList ip_host_rules_, address_rules_;
  TMatchData match_data_;
};

}  // namespace quillon::rules

/*
 * Tests a connection and an SMTP dialogue against the compiled rules. The constructor compiles
 * every list and rule set once and collects pattern problems. Test starts from rule set 1 and
 * visits the IP part, the host part, then the MAIL FROM and RCPT TO part. Each matching entry's
 * vector is merged into the running levels with CombineVectors, and each match is recorded as a
 * row. The final fields give the SMTP, POP3 and IMAP verdicts. Match data is shared by all calls,
 * so one tester is used by one thread at a time.
 */
#include "rules/tester.h"

#include <cctype>
#include <utility>

namespace quillon::rules {

namespace {

// These flags are read from a rule's level word. CombineVectors rebuilds only the ten 3-bit
// fields, so bits 30 and 31 never reach the combined result.
constexpr uint32_t kAuthRequiredBit = 1u << 29;
constexpr uint32_t kReversePathBit = 1u << 30;
// Forward path for address rules, IP (rather than host) for IP and host rules.
constexpr uint32_t kHighBit = 1u << 31;

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

const char* AllowedText(uint32_t vector, int field) {
  return FieldAllows(vector, field) ? "Allowed" : "Refused";
}

}  // namespace

// An unquoted address splits at its first '@', and one without '@' is all local part with an empty
// domain. For a quoted local part, the split comes at the closing quote: "\"a@b\"@c" gives the
// local part "\"a@b\"" (quotes kept) and the domain "c". The call returns false for a missing
// close quote, an empty local part, an empty domain after '@', or a domain holding another '@', as
// in "a@b@c".
bool SplitAddress(std::string_view address, std::string& local_part, std::string& domain) {
  size_t at = 0;
  if (!address.empty() && address.front() == '"') {
    const size_t close = address.find('"', 1);
    if (close == std::string_view::npos) return false;
    at = close + 1;
    if (at < address.size() && address[at] != '@') return false;
  } else {
    at = address.find('@');
    if (at == std::string_view::npos) at = address.size();
  }
  local_part.assign(address.substr(0, at));
  domain.clear();
  if (local_part.empty()) return false;
  if (at == address.size()) return true;
  domain.assign(address.substr(at + 1));
  return !domain.empty() && domain.find('@') == std::string::npos;
}

TRulesTester::TRulesTester(const TRulesConfig& config, LocalUserLookup local_users,
                           const PatternFileReader& files)
    : options_(config.options), local_users_(std::move(local_users)) {
  // List entries take the fixed white or black list vector, and rule entries keep their own
  // levels.
  ip_white_ = Compile(config.ip_white, kWhiteListVector, true, "IP white list", files);
  ip_black_ = Compile(config.ip_black, kBlackListVector, true, "IP black list", files);
  host_white_ = Compile(config.host_white, kWhiteListVector, true, "host white list", files);
  host_black_ = Compile(config.host_black, kBlackListVector, true, "host black list", files);
  address_white_ =
      Compile(config.address_white, kWhiteListVector, true, "address white list", files);
  address_black_ =
      Compile(config.address_black, kBlackListVector, true, "address black list", files);
  ip_host_rules_ = Compile(config.ip_host_rules, 0, false, "IP/host rules", files);
  address_rules_ = Compile(config.address_rules, 0, false, "address rules", files);
}

TRulesTester::TCompiledList TRulesTester::Compile(const std::vector<TRuleEntry>& entries,
                                                  uint32_t fixed_levels, bool use_fixed,
                                                  std::string_view where,
                                                  const PatternFileReader& files) {
  TCompiledList list;
  list.reserve(entries.size());
  for (const TRuleEntry& entry : entries) {
    // The raw pattern text is kept for the result rows; compile problems go into problems_.
    list.push_back({entry.pattern, use_fixed ? fixed_levels : entry.levels,
                    TEntryPattern(entry.pattern, entry.pattern_flags, files, where, problems_)});
  }
  return list;
}

void TRulesTester::Visit(const TCompiledList& list, std::string_view type, std::string_view text,
                         const std::function<bool(uint32_t)>& take, std::vector<TMatchRow>& rows,
                         uint32_t& vector) const {
  for (const TCompiled& entry : list) {
    // An empty filter takes every entry.
    if (take && !take(entry.levels)) continue;
    if (!entry.matcher.Matches(text, match_data_.Get())) continue;
    rows.push_back({std::string(type), entry.pattern, entry.levels});
    // Every matching entry is merged in list order, so one list can add several rows.
    vector = CombineVectors(vector, entry.levels);
  }
}

bool TRulesTester::IsLocal(std::string_view local_part, std::string& domain) const {
  if (!local_users_) return false;
  // Both parts are upper-cased for the lookup. A given domain stays as the caller wrote it; a
  // domain found by the lookup is passed back.
  std::string upper_domain = Upper(domain);
  if (!local_users_(Upper(local_part), upper_domain)) return false;
  if (domain.empty()) domain = upper_domain;
  return true;
}

TTestResult TRulesTester::Test(const TTestInput& input) const {
  TTestResult result;
  uint32_t& vector = result.levels;
  // Code 0 (+1) has the lowest strength and allows, so combining with it gives rule_set1 with only
  // its ten fields kept.
  vector = CombineVectors(0, options_.rule_set1);

  // A rule that needs SMTP authentication counts only when it was done.
  const auto usable = [&](uint32_t flags) {
    return input.authenticated || (flags & kAuthRequiredBit) == 0;
  };
  if (!input.ip.empty()) {
    Visit(ip_white_, "IP White List", input.ip, {}, result.connection_rows, vector);
    Visit(ip_black_, "IP Black List", input.ip, {}, result.connection_rows, vector);
    // The IP part and the host part share one rule set; the high bit selects the IP rules, and a
    // clear high bit selects the host rules.
    Visit(
        ip_host_rules_, "IP Rules", input.ip,
        [&](uint32_t flags) { return (flags & kHighBit) != 0 && usable(flags); },
        result.connection_rows, vector);
  }
  if (!input.host.empty()) {
    Visit(host_white_, "Host White List", input.host, {}, result.connection_rows, vector);
    Visit(host_black_, "Host Black List", input.host, {}, result.connection_rows, vector);
    Visit(
        ip_host_rules_, "Host Rules", input.host,
        [&](uint32_t flags) { return (flags & kHighBit) == 0 && usable(flags); },
        result.connection_rows, vector);
  }
  // Authentication adds its vector only after the connection part is complete.
  if (input.authenticated) vector = CombineVectors(vector, options_.smtp_auth);

  // The address part runs when SMTP is still allowed or either address was given.
  const bool address_part =
      FieldAllows(vector, kSmtp) || !input.mail_from.empty() || !input.rcpt_to.empty();
  if (address_part) {
    // Without use_rule_set1_result, the connection outcome is dropped and only rule set 2 counts
    // from here.
    vector = options_.use_rule_set1_result ? CombineVectors(vector, options_.rule_set2)
                                           : CombineVectors(0, options_.rule_set2);
    Visit(address_white_, "White list Address (MAIL FROM)", input.mail_from, {},
          result.address_rows, vector);
    Visit(address_black_, "Black list Address (MAIL FROM)", input.mail_from, {},
          result.address_rows, vector);
    // The MAIL FROM rules are those with the reverse-path bit set.
    Visit(
        address_rules_, "Address Rules (MAIL FROM)", input.mail_from,
        [&](uint32_t flags) { return (flags & kReversePathBit) != 0 && usable(flags); },
        result.address_rows, vector);

    std::string local_part, domain;
    // A MAIL FROM beginning with '@' is not looked up as a local sender.
    if (options_.use_if_local && !input.mail_from.empty() && input.mail_from.front() != '@' &&
        SplitAddress(input.mail_from, local_part, domain) && IsLocal(local_part, domain)) {
      vector = CombineVectors(vector, options_.if_local);
    }

    if (!input.rcpt_to.empty()) {
      vector = options_.use_rule_set2_result ? CombineVectors(vector, options_.rule_set2)
                                             : CombineVectors(0, options_.rule_set2);
      std::string tested = input.rcpt_to;
      // A recipient beginning with '@' is tested exactly as given.
      if (tested.front() != '@') {
        if (!SplitAddress(tested, local_part, domain)) {
          // Returns early with the levels reached so far and no verdict texts set.
          result.recipient_problem = RecipientProblem::kInvalid;
          result.message = "The recipient (RCPT TO) is not a valid address.";
          return result;
        }
        const bool had_domain = !domain.empty();
        if (!IsLocal(local_part, domain)) {
          if (!had_domain) {
            result.recipient_problem = RecipientProblem::kNoDomain;
            result.message =
                "The recipient (RCPT TO) names no local user; a remote recipient needs a domain.";
            return result;
          }
          tested = "@" + options_.mail_server_host_name + ":" + tested;
        } else if (!had_domain) {
          // A local recipient given without a domain takes the domain the lookup found.
          tested += "@" + domain;
        }
      }
      Visit(address_white_, "White list Address (RCPT TO)", tested, {}, result.address_rows,
            vector);
      Visit(address_black_, "Black list Address (RCPT TO)", tested, {}, result.address_rows,
            vector);
      // The RCPT TO rules are those with the high (forward-path) bit set.
      Visit(
          address_rules_, "Address Rules (RCPT TO)", tested,
          [&](uint32_t flags) { return (flags & kHighBit) != 0 && usable(flags); },
          result.address_rows, vector);
    }
  }

  // The Local and Relay verdicts are reported only when SMTP itself is allowed.
  if (FieldAllows(vector, kSmtp)) {
    result.smtp_text = std::string("Allowed") +
                       (FieldAllows(vector, kLocal) ? ", Local allowed" : ", Local refused") +
                       (FieldAllows(vector, kRelay) ? ", Relay allowed" : ", Relay refused");
  } else {
    result.smtp_text = "Refused";
  }
  result.pop_text = AllowedText(vector, kPop3);
  result.imap_text = AllowedText(vector, kImap);
  return result;
}

}  // namespace quillon::rules

/*
 * Reads the tester's configuration through the driver registry. ReadEntries opens one set and
 * converts each of its records in order. List entries carry no levels of their own, while rules
 * carry their weights. The options are read from section "Common" inside one TReadOperation.
 * LocalUsersOf returns a lookup that walks the domains and their users again on every call.
 */
#include "rules/store.h"

#include "foundation/ascii_text.h"
#include "model/registry_sets.h"
#include "model/user.h"

namespace quillon::rules {

namespace {

// Every record of the opened set, in its order, converted by `entry`.
template <typename S, typename Convert>
void ReadEntries(S* opened, const char* name, std::vector<TRuleEntry>& out,
                 std::vector<std::string>& problems, Convert entry) {
  // A null holder means the set could not be opened; the problem is recorded and out stays
  // unchanged.
  TRefHolder<S> set(opened);
  if (!set) {
    problems.push_back(std::string("The ") + name + " cannot be opened.");
    return;
  }
  set->ForEach([&](auto& record) {
    out.push_back(entry(record));
    // Returning true continues the walk; HasUser relies on a false return ending it.
    return true;
  });
}

template <typename S>
void ReadList(S* opened, const char* name, std::vector<TRuleEntry>& out,
              std::vector<std::string>& problems) {
  ReadEntries(opened, name, out, problems, [](TPattern& entry) {
    // The levels stay 0 because the tester replaces them with the fixed white or black list
    // vector.
    return TRuleEntry{entry.Pattern(), entry.Flags(), 0};
  });
}

template <typename S>
void ReadRules(S* opened, const char* name, std::vector<TRuleEntry>& out,
               std::vector<std::string>& problems) {
  ReadEntries(opened, name, out, problems, [](TRule& rule) {
    // The weights word becomes the rule's level vector, including its flag bits above the fields.
    return TRuleEntry{rule.Pattern(), rule.PatternFlags(), static_cast<uint32_t>(rule.Weights())};
  });
}

uint32_t ReadVector(TOptions& options, const char* key, uint32_t default_value) {
  // The value round-trips through int32_t; a vector with bit 31 set is stored as a negative
  // integer.
  return static_cast<uint32_t>(
      options.ReadInteger("Common", key, static_cast<int32_t>(default_value)));
}

bool HasUser(TDomain& domain, std::string_view local_part) {
  TRefHolder<TUsers> users(domain.OpenUsers());
  if (!users) return false;
  bool found = false;
  users->ForEach([&](TUser& user) {
    found = EqualsNoCase(user.Name(), local_part);
    // Stops at the first user whose name matches without regard to case.
    return !found;
  });
  return found;
}

}  // namespace

TRulesConfig ReadRulesConfig(TDrivers& drivers, std::vector<std::string>& problems) {
  TRulesConfig config;
  ReadList(OpenIpWhiteList(drivers), "IP white list", config.ip_white, problems);
  ReadList(OpenIpBlackList(drivers), "IP black list", config.ip_black, problems);
  ReadList(OpenHostWhiteList(drivers), "host white list", config.host_white, problems);
  ReadList(OpenHostBlackList(drivers), "host black list", config.host_black, problems);
  ReadList(OpenAddrWhiteList(drivers), "address white list", config.address_white, problems);
  ReadList(OpenAddrBlackList(drivers), "address black list", config.address_black, problems);
  ReadRules(OpenIpHostRules(drivers), "IP/host rule set", config.ip_host_rules, problems);
  ReadRules(OpenAddressRules(drivers), "address rule set", config.address_rules, problems);

  TRefHolder<TOptions> options(OpenOptions(drivers));
  if (!options) {
    problems.push_back("The options cannot be opened; the defaults are used.");
    // The lists already read are still returned, with the default options.
    return config;
  }
  TReadOperation reading(*options);
  TRuleOptions& o = config.options;
  o.rule_set1 = ReadVector(*options, "RuleSet1Flags", o.rule_set1);
  o.smtp_auth = ReadVector(*options, "SMTPAuthFlags", o.smtp_auth);
  o.rule_set2 = ReadVector(*options, "RuleSet2Flags", o.rule_set2);
  o.if_local = ReadVector(*options, "IfLocalFlags", o.if_local);
  // The use flags default to true, true and false when the keys are missing.
  o.use_rule_set1_result = options->ReadBool("Common", "UseRuleSet1Res", true);
  o.use_rule_set2_result = options->ReadBool("Common", "UseRuleSet2Res", true);
  o.use_if_local = options->ReadBool("Common", "UseIfLocalFlags", false);
  o.mail_server_host_name = options->ReadString("Common", "MailServerHostName", "");
  return config;
}

LocalUserLookup LocalUsersOf(TDrivers& drivers) {
  // Captures drivers by reference, so the registry must outlive the lookup; domains are reopened
  // on each call.
  return [&drivers](std::string_view local_part, std::string& domain) {
    TRefHolder<TDomains> domains(OpenDomains(drivers));
    if (!domains) return false;
    bool found = false;
    domains->ForEach([&](TDomain& record) {
      const std::string name = record.Name();
      // With a domain given, every other domain is skipped.
      if (!domain.empty() && !EqualsNoCase(name, domain)) return true;
      // With a given domain that lacks the user, the walk stops and found stays false; without a
      // domain, the search goes on.
      if (!HasUser(record, local_part)) return domain.empty();
      // With no domain given, the first domain holding the user is written back; for example,
      // "bob" returns the name of that domain.
      if (domain.empty()) domain = name;
      found = true;
      return false;
    });
    return found;
  };
}

}  // namespace quillon::rules

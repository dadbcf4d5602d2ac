/*
 * Keeps conditional relay rules as raw name=value lines and converts between those lines, the
 * option store and the list's column texts. TRelayRule looks keys up case-insensitively, uses the
 * first matching line and appends keys it lacks, so unknown lines survive; Fields and SetFields
 * map the lines to TRelayFields with defaults. TRelayRules holds the edited list, a copy as last
 * loaded or written, and a changed flag that Add, Replace, Delete and SetEnabled set. Write erases
 * every relay section and renumbers from 1, and only on full success refreshes the copy and clears
 * the flag; Revert copies it back.
 */
#include "pages/service_options/relay_rules.h"

#include <algorithm>

#include "editing/containers/name_coding.h"
#include "foundation/ascii_text.h"
#include "model/options.h"
#include "platform/codepage.h"

namespace quillon::pages::service {
namespace {

constexpr std::string_view kRelayPrefix = "Relay";

// The text before the first '='; a line without one gives the whole line, so callers check for '='
// first.
std::string_view LineKey(std::string_view line) {
  return line.substr(0, line.find('='));
}

bool SameText(std::string_view a, std::string_view b) {
  return UpperAscii(a) == UpperAscii(b);
}

// Only a to z change, so Sort ignores case for ASCII letters only.
std::u16string UpperAscii16(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return text;
}

std::u16string Number16(int32_t value) {
  return platform::AnsiToWide(std::to_string(value));
}

}  // namespace

// "Relay", "relay12" and "RELAYX" all count, since only the first five characters are compared;
// "Rela" is too short.
bool IsRelaySection(std::string_view name) {
  return name.size() >= kRelayPrefix.size() &&
         SameText(name.substr(0, kRelayPrefix.size()), kRelayPrefix);
}

// The first line with '=' whose key matches wins, and the value is everything after its first '=',
// so "Server=a=b" gives "a=b".
std::string TRelayRule::Text(std::string_view key, std::string_view default_value) const {
  for (const std::string& line : lines_) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos && SameText(LineKey(line), key)) return line.substr(equals + 1);
  }
  return std::string(default_value);
}

// A missing key reads as empty text, which is no number, so the default comes back; the text is
// trimmed before parsing.
int32_t TRelayRule::Integer(std::string_view key, int32_t default_value) const {
  return ParseOptionInteger(Trim(Text(key))).value_or(default_value);
}

// Any non-zero integer is true; a missing or non-numeric value falls back to the default coded as
// 1 or 0.
bool TRelayRule::Flag(std::string_view key, bool default_value) const {
  return Integer(key, default_value ? 1 : 0) != 0;
}

// Matches as Text does, so only the first matching line is replaced and takes the key's spelling
// given here; a new key is appended.
void TRelayRule::Set(std::string_view key, std::string_view value) {
  std::string line = std::string(key) + "=" + std::string(value);
  for (std::string& existing : lines_) {
    if (existing.find('=') != std::string::npos && SameText(LineKey(existing), key)) {
      existing = std::move(line);
      return;
    }
  }
  lines_.push_back(std::move(line));
}

// Defaults follow the key table: port 25, authentication needed, connection type and auth type 0,
// texts empty.
TRelayFields TRelayRule::Fields() const {
  TRelayFields fields;
  fields.mail_from = Text(kRelayMailFrom);
  fields.rcpt_to = Text(kRelayRcptTo);
  fields.server = Text(kRelayServer);
  fields.conn_type = Integer(kRelayConnType, 0);
  fields.port = Integer(kRelayPort, 25);
  fields.need_auth = Flag(kRelayNeedAuth, true);
  fields.auth_type = Integer(kRelayAuthType, 0);
  fields.user_name = Text(kRelayUserName);
  fields.user_pass = Text(kRelayUserPass);
  return fields;
}

// Enabled is not among the fields, so editing a rule keeps its check state.
void TRelayRule::SetFields(const TRelayFields& fields) {
  Set(kRelayMailFrom, fields.mail_from);
  Set(kRelayRcptTo, fields.rcpt_to);
  Set(kRelayServer, fields.server);
  Set(kRelayConnType, std::to_string(fields.conn_type));
  Set(kRelayPort, std::to_string(fields.port));
  Set(kRelayNeedAuth, fields.need_auth ? "1" : "0");
  Set(kRelayAuthType, std::to_string(fields.auth_type));
  Set(kRelayUserName, fields.user_name);
  Set(kRelayUserPass, fields.user_pass);
}

// Each section's lines are kept as the store returns them; the number in the section name is
// dropped, so Relay7 alone loads as the first rule.
void TRelayRules::Load(TOptions& options) {
  rules_.clear();
  for (const std::string& section : options.ReadSections()) {
    if (IsRelaySection(section)) rules_.emplace_back(options.ReadSectionValues(section));
  }
  loaded_ = rules_;
  changed_ = false;
}

// Old sections are erased first so that a store holding Relay1 to Relay5 and a list of three rules
// keeps no Relay4 or Relay5; a failure does not stop the remaining writes.
bool TRelayRules::Write(TOptions& options) {
  if (!changed_) return true;
  bool written = true;
  for (const std::string& section : options.ReadSections()) {
    if (IsRelaySection(section) && !options.EraseSection(section)) written = false;
  }
  for (size_t n = 0; n < rules_.size(); ++n) {
    // Rule 0 goes to "Relay1", rule 1 to "Relay2", and so on.
    const std::string section = std::string(kRelayPrefix) + std::to_string(n + 1);
    for (const std::string& line : rules_[n].Lines()) {
      const size_t equals = line.find('=');
      // A line without '=' stays in the rule in memory but is never written.
      if (equals == std::string::npos) continue;
      if (!options.WriteString(section, line.substr(0, equals), line.substr(equals + 1))) {
        written = false;
      }
    }
  }
  // After any failure the copy and the flag stay as they were, so a later Write tries again and
  // Revert returns to the older list.
  if (written) {
    loaded_ = rules_;
    changed_ = false;
  }
  return written;
}

void TRelayRules::Revert() {
  rules_ = loaded_;
  changed_ = false;
}

// at() throws std::out_of_range for a row past the end.
std::u16string TRelayRules::ColumnText(size_t row, int column) const {
  const TRelayRule& rule = rules_.at(row);
  switch (column) {
    case kCheckColumn:
      return rule.Enabled() ? u"1" : u"0";
    case kMailFromColumn:
      return platform::AnsiToWide(rule.Text(kRelayMailFrom));
    case kRcptToColumn:
      return platform::AnsiToWide(rule.Text(kRelayRcptTo));
    case kServerColumn: {
      // e.g. host "smtp" with port 587 and ConnType 1 shows "smtp:587 (STARTTLS)"; any other
      // ConnType adds nothing.
      std::u16string text =
          HostToUnicode(rule.Text(kRelayServer)) + u":" + Number16(rule.Integer(kRelayPort, 25));
      const int32_t type = rule.Integer(kRelayConnType, 0);
      if (type == 1) text += u" (STARTTLS)";
      if (type == 2) text += u" (SSL/TLS)";
      return text;
    }
    case kUserColumn:
      return AddressToUnicode(rule.Text(kRelayUserName));
    default:
      return {};
  }
}

size_t TRelayRules::Add(const TRelayFields& fields) {
  TRelayRule rule;
  // Marked enabled before the fields are set, so a new rule is always checked.
  rule.Set(kRelayEnabled, "1");
  rule.SetFields(fields);
  rules_.push_back(std::move(rule));
  changed_ = true;
  return rules_.size() - 1;
}

void TRelayRules::Replace(size_t row, const TRelayFields& fields) {
  rules_.at(row).SetFields(fields);
  changed_ = true;
}

// Deleting row 2 of three leaves two rules and returns 1; deleting row 0 of three returns 0, the
// rule that moved up.
int TRelayRules::Delete(size_t row) {
  rules_.erase(rules_.begin() + static_cast<std::ptrdiff_t>(row));
  changed_ = true;
  if (rules_.empty()) return -1;
  return static_cast<int>(std::min(row, rules_.size() - 1));
}

void TRelayRules::SetEnabled(size_t row, bool enabled) {
  TRelayRule& rule = rules_.at(row);
  if (rule.Enabled() == enabled) return;
  rule.Set(kRelayEnabled, enabled ? "1" : "0");
  changed_ = true;
}

// Sort keys are the column texts upper-cased, so the check column puts "0" before "1"; stable_sort
// keeps rules with equal keys in their current order, and each rule is copied beside its key, then
// moved back.
void TRelayRules::Sort(int column, bool descending) {
  std::vector<std::pair<std::u16string, TRelayRule>> keyed;
  for (size_t n = 0; n < rules_.size(); ++n) {
    keyed.emplace_back(UpperAscii16(ColumnText(n, column)), rules_[n]);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
    return descending ? b.first < a.first : a.first < b.first;
  });
  for (size_t n = 0; n < rules_.size(); ++n) rules_[n] = std::move(keyed[n].second);
}

}  // namespace quillon::pages::service

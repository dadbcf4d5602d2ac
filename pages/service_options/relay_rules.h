#pragma once
// The conditional relays of outgoing mail: each rule lives in an option section of its own
// named "Relay" and a number, as name=value lines. The list is read from every section whose
// name begins with "Relay" (in any case), in the order the store lists the sections, and written
// back, when it changed, as Relay1, Relay2, ... in the list's order after every old relay section
// is erased. A rule keeps lines it does not know.

#include <string>
#include <string_view>
#include <vector>

namespace quillon {
class TOptions;
}

namespace quillon::pages::service {

// The keys of a rule and their defaults.
inline constexpr char kRelayEnabled[] = "Enabled";    // Boolean, "1"
inline constexpr char kRelayMailFrom[] = "MailFrom";  // text
inline constexpr char kRelayRcptTo[] = "RcptTo";      // text
inline constexpr char kRelayServer[] = "Server";      // host, ASCII form
inline constexpr char kRelayConnType[] = "ConnType";  // 0 regular, 1 STARTTLS, 2 SSL/TLS
inline constexpr char kRelayPort[] = "Port";          // 25
inline constexpr char kRelayNeedAuth[] = "NeedAuth";  // Boolean, "1"
inline constexpr char kRelayAuthType[] = "AuthType";  // 0
inline constexpr char kRelayUserName[] = "UserName";  // address, ASCII form
inline constexpr char kRelayUserPass[] = "UserPass";  // stored-password encoding

// What the edits of the multi-relay tab hold, in stored forms.
struct TRelayFields {
  std::string mail_from;
  std::string rcpt_to;
  std::string server;
  int32_t conn_type = 0;
  int32_t port = 25;
  bool need_auth = true;
  int32_t auth_type = 0;
  std::string user_name;
  std::string user_pass;
};

class TRelayRule {
 public:
  TRelayRule() = default;
  explicit TRelayRule(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  const std::vector<std::string>& Lines() const { return lines_; }
  // The value of the key, or the default when the rule has no such line.
  std::string Text(std::string_view key, std::string_view default_value = "") const;
  // Integers may be written in "0x" form; a value that is no number gives the default.
  int32_t Integer(std::string_view key, int32_t default_value) const;
  bool Flag(std::string_view key, bool default_value) const;
  // Replaces the key's line, or adds one.
  void Set(std::string_view key, std::string_view value);

  bool Enabled() const { return Flag(kRelayEnabled, true); }
  TRelayFields Fields() const;
  // Writes every field (the other lines stay).
  void SetFields(const TRelayFields& fields);

 private:
  std::vector<std::string> lines_;
};

class TRelayRules {
 public:
  // Columns of the list: the check box, "MAIL FROM", "RCPT TO", "Server:Port", "User Name".
  enum Column { kCheckColumn, kMailFromColumn, kRcptToColumn, kServerColumn, kUserColumn };

  void Load(TOptions& options);
  // Writes the list when it changed; false when the store refused a write (the list then stays
  // changed).
  bool Write(TOptions& options);

  const std::vector<TRelayRule>& Rules() const { return rules_; }
  bool Changed() const { return changed_; }
  // Goes back to the list as last read or written.
  void Revert();

  // The text of a column; "1" or "0" for the check box.
  std::u16string ColumnText(size_t row, int column) const;

  // Appends an enabled rule; its row.
  size_t Add(const TRelayFields& fields);
  void Replace(size_t row, const TRelayFields& fields);
  // The row to select afterwards (the one now at the index, or the last); -1 when none is left.
  int Delete(size_t row);
  // A change of the row's check box; the list changes only when it differs from the rule.
  void SetEnabled(size_t row, bool enabled);
  // By a column: check state, or the column's text without regard to case.
  void Sort(int column, bool descending);

 private:
  std::vector<TRelayRule> rules_;
  std::vector<TRelayRule> loaded_;
  bool changed_ = false;
};

// Whether a section name names a relay rule.
bool IsRelaySection(std::string_view name);

}  // namespace quillon::pages::service

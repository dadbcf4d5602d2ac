#pragma once
// How outgoing mail finds the next host (section Common): a DNS look-up with its name servers
// and UDP parameters, or a relay server; and, on a tab of its own, the conditional relays kept
// in the Relay sections.

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <functional>
#include <optional>
#include <span>

#include "pages/service_options/option_rows.h"
#include "pages/service_options/relay_rules.h"
#include "pages/service_options/service_page.h"

namespace quillon::pages::service {

inline constexpr char kDnsSection[] = "Common";
inline constexpr char kUseDnsLookupKey[] = "DNS_UseDNSLookup";
inline constexpr char kInvalidPort[] = "Invalid value of Port";

// The items of the connection and authentication drop-down lists.
std::vector<std::string> ConnectionTypes();
std::vector<std::string> AuthenticationTypes();
// The usual port of a connection type: 465 for a dedicated secure port, else 25.
int UsualPort(int connection_type);

class TDnsOptionsPage : public TServicePage {
 public:
  // Edits a server list text and returns the new one (the DNS server list dialog).
  using TEditDnsList = std::function<std::string(QWidget* parent, const std::string& text)>;

  TDnsOptionsPage(TRefHolder<TOptions> options, QWidget* parent, TEditDnsList edit_list);

  static std::span<const TOptionRow> Rows();

  QRadioButton* LookupButton() const { return lookup_; }
  QRadioButton* RelayButton() const { return relay_; }
  QPushButton* DnsListButton() const { return dns_list_; }

  // The multi-relay tab.
  struct TRelayTab {
    QTreeWidget* list;
    QLineEdit* mail_from;
    QLineEdit* rcpt_to;
    QLineEdit* server;
    QComboBox* conn_type;
    QLineEdit* port;
    QAbstractButton* need_auth;
    QComboBox* auth_type;
    QLineEdit* user_name;
    QLineEdit* user_pass;
    QPushButton* add;
    QPushButton* replace;
    QPushButton* remove;
  };
  const TRelayTab& RelayTab() const { return tab_; }
  const TRelayRules& RelayRules() const { return relays_; }

 protected:
  void ReadExtra(TOptions& options) override;
  bool WriteExtra(TOptions& options) override;
  void ShowExtra() override;
  bool OwnExtraModified() override;
  void UpdateEnabling() override;

 private:
  void BuildRelayTab(QWidget* tab);
  void EditDnsList();
  void ShowRelayList(int select);
  void ShowRelayRow(int row);
  void SelectedRowChanged();
  void RelayItemChanged(QTreeWidgetItem* item, int column);
  // The edits' values, or nothing (after the message) when the port is no port.
  std::optional<TRelayFields> RelayFieldsFromEdits();
  void AddRelay();
  void ReplaceRelay();
  void DeleteRelay();
  void SortRelays(int column);
  void UpdateRelayEnabling();
  int SelectedRelay() const;

  TEditDnsList edit_list_;
  TRowControls controls_;
  QRadioButton* lookup_ = nullptr;
  QRadioButton* relay_ = nullptr;
  QPushButton* dns_list_ = nullptr;
  bool use_lookup_ = true;
  TRelayTab tab_{};
  TRelayRules relays_;
  int sort_column_ = -1;
  bool sort_descending_ = false;
  bool filling_ = false;
};

}  // namespace quillon::pages::service

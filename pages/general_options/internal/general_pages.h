#pragma once
// The general option pages: common settings, protocols, security with the signed receipts, and
// networking. Each page is laid out and bound from its one table of rows; what no row can hold
// is an extra value of the page.

#include <QButtonGroup>
#include <QCheckBox>
#include <QRadioButton>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "extra_values.h"
#include "table_page.h"

namespace quillon::pages {

std::span<const TOptionRow> CommonOptionRows();
std::span<const TOptionRow> ProtocolOptionRows();
std::span<const TOptionRow> SecurityOptionRows();
std::span<const TOptionRow> NetworkingOptionRows();

class TCommonOptionsPage : public TTablePage {
 public:
  explicit TCommonOptionsPage(TRefHolder<TOptions> options, QWidget* parent = nullptr);

 protected:
  void UpdateEnabled() override;
};

class TProtocolOptionsPage : public TTablePage {
 public:
  explicit TProtocolOptionsPage(TRefHolder<TOptions> options, QWidget* parent = nullptr);

  // The default IMAP folder rights, one box per bit from bit 0 ("Lookup folders").
  const std::vector<QCheckBox*>& RightBoxes() const { return rights_; }
  // The days and time edits of the local and remote host time-outs.
  QLineEdit* LocalDays() const { return local_days_; }
  QLineEdit* LocalTime() const { return local_time_; }
  QLineEdit* RemoteDays() const { return remote_days_; }
  QLineEdit* RemoteTime() const { return remote_time_; }

 private:
  void AddTimeout(const char* group, const char* key, double default_value, QLineEdit*& days,
                  QLineEdit*& time);

  std::vector<QCheckBox*> rights_;
  QLineEdit* local_days_ = nullptr;
  QLineEdit* local_time_ = nullptr;
  QLineEdit* remote_days_ = nullptr;
  QLineEdit* remote_time_ = nullptr;
};

class TSecurityOptionsPage : public TTablePage {
 public:
  explicit TSecurityOptionsPage(TRefHolder<TOptions> options, QWidget* parent = nullptr);

 protected:
  void UpdateEnabled() override;
};

class TNetworkingOptionsPage : public TTablePage {
 public:
  using TConnections = std::function<std::vector<std::string>()>;
  // connections lists the dial-up connections the drop-down offers, read again on every load.
  TNetworkingOptionsPage(TRefHolder<TOptions> options, TConnections connections,
                         QWidget* parent = nullptr);

  QRadioButton* LanButton() const { return lan_; }
  QRadioButton* DialUpButton() const { return dial_up_; }
  QComboBox* ConnectionCombo() const { return connection_; }
  // The value edit and unit drop-down of a seconds key ("DUN_ConnOnWaitTime",
  // "DUN_AutoDisconnectTime", "DUN_ForceDisconnectTime").
  std::pair<QLineEdit*, QComboBox*> SecondsControls(std::string_view key) const;

 protected:
  void UpdateEnabled() override;

 private:
  QWidget* AddSeconds(QFormLayout* form, int row, const char* caption, const char* key,
                      int32_t default_value);

  QRadioButton* lan_ = nullptr;
  QRadioButton* dial_up_ = nullptr;
  QComboBox* connection_ = nullptr;
  std::vector<std::pair<std::string, std::pair<QLineEdit*, QComboBox*>>> seconds_;
};

}  // namespace quillon::pages

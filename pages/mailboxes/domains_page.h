#pragma once
// The "Domains" page: the server's mail domains in a grid, and the selected one in a details
// panel with the tabs "Properties", "Protocols", "Permissions", "Advanced" and "Quotas". Saving
// creates, updates, renames and deletes domains and tells the window, so that its tree follows.

#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editing/frames_qt/list_page.h"
#include "model/domain.h"
#include "model/protocol_bindings.h"
#include "pages/mailboxes/record_dialogs.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;

namespace quillon {
class TDrivers;
}

namespace quillon::pages {

class TContentsBox;
class TQuotaTab;

// Edits the additional address and port pairs of one protocol (their text form); none when
// cancelled. The page opens the "Additional Ports" dialog by default.
using TExtraPortsEditor = std::function<std::optional<std::string>(
    const std::string& protocol, const std::string& pairs, QWidget* parent)>;

class TDomainPanel : public TQtDetailsPanel {
 public:
  explicit TDomainPanel(TDrivers& drivers);

  bool Validate(bool show_errors) override;
  bool Edit(TSepDataContainer* record, TRefObject* set) override;

  TExtraPortsEditor extra_ports_editor;

  // The controls, for the page's tests.
  struct TProtocolRow {
    int index = 0;
    QCheckBox* enabled = nullptr;
    QLineEdit* address = nullptr;
    QLineEdit* port = nullptr;
    QPushButton* extra = nullptr;
  };
  QTabWidget* Tabs() const { return tabs_; }
  QLineEdit* NameEdit() const { return name_; }
  QLineEdit* CommentEdit() const { return comment_; }
  QComboBox* TypeCombo() const { return type_; }
  QStackedWidget* TypePanels() const { return type_panels_; }
  QLineEdit* AdminAliasesEdit() const { return admin_aliases_; }
  QLineEdit* AdminEmailEdit() const { return admin_email_; }
  QLineEdit* RedirectEdit() const { return redirect_; }
  QLineEdit* RedirectHostEdit() const { return redirect_host_; }
  QLineEdit* EtrnMasksEdit() const { return etrn_masks_; }
  QLineEdit* AtrnMasksEdit() const { return atrn_masks_; }
  QCheckBox* EtrnAuthCheck() const { return etrn_auth_; }
  QCheckBox* EtrnCheck() const { return etrn_; }
  QCheckBox* AtrnCheck() const { return atrn_; }
  const std::vector<TProtocolRow>& ProtocolRows() const { return protocol_rows_; }
  QTreeWidget* GroupsOut() const { return groups_out_; }
  QTreeWidget* GroupsIn() const { return groups_in_; }
  QPushButton* AddGroupButton() const { return add_group_; }
  QPushButton* RemoveGroupButton() const { return remove_group_; }
  QCheckBox* RightCheck(int bit) const { return rights_[bit]; }
  QRadioButton* RejectUnknown() const { return reject_unknown_; }
  QRadioButton* UnknownRemote() const { return unknown_remote_; }
  QRadioButton* RedirectUnknown() const { return redirect_unknown_; }
  QLineEdit* UnknownRedirectEdit() const { return unknown_redirect_; }
  TContentsBox* Contents() const { return contents_; }
  TQuotaTab* Quotas() const { return quotas_; }

 protected:
  void LoadControls() override;
  void StoreControls() override;
  void InitNew(TSepDataContainer& work_copy) override;

 private:
  QWidget* MakePropertiesTab();
  QWidget* MakeProtocolsTab();
  QWidget* MakePermissionsTab();
  QWidget* MakeAdvancedTab();
  void TypeChanged();
  void ProtocolToggled(const TProtocolRow& row);
  void ShowExtraPairs(const TProtocolRow& row);
  void EditExtraPairs(const TProtocolRow& row);
  void FillGroupLists();
  void MoveGroups(QTreeWidget* from, QTreeWidget* to, bool granted);
  void GroupSelectionChanged();
  void RightClicked();
  void UpdateGroupButtons();
  void Fail(const std::string& message, QWidget* tab, QWidget* focus, bool show_errors);

  TDrivers& drivers_;
  std::string loaded_name_;
  bool loading_ = false;
  bool groups_filled_ = false;
  // The additional pairs of each protocol as edited (text form).
  std::array<std::string, kProtocolCount> extra_pairs_;

  QTabWidget* tabs_;
  QWidget* properties_tab_;
  QWidget* protocols_tab_;
  QWidget* permissions_tab_;
  QWidget* advanced_tab_;
  QLineEdit* name_;
  QLineEdit* comment_;
  QComboBox* type_;
  QStackedWidget* type_panels_;
  QLineEdit* admin_aliases_;
  QLineEdit* admin_email_;
  QLineEdit* redirect_;
  QLineEdit* redirect_host_;
  QLineEdit* etrn_masks_;
  QLineEdit* atrn_masks_;
  QCheckBox* etrn_auth_;
  QCheckBox* etrn_;
  QCheckBox* atrn_;
  std::vector<TProtocolRow> protocol_rows_;
  QTreeWidget* groups_out_;
  QTreeWidget* groups_in_;
  QPushButton* add_group_;
  QPushButton* remove_group_;
  std::array<QCheckBox*, 7> rights_{};
  QRadioButton* reject_unknown_;
  QRadioButton* unknown_remote_;
  QRadioButton* redirect_unknown_;
  QLineEdit* unknown_redirect_;
  TContentsBox* contents_;
  TQuotaTab* quotas_;
};

class TDomainsPage : public TQtListPage {
 public:
  explicit TDomainsPage(TDrivers& drivers, QWidget* parent = nullptr);

  TDomainPanel& Panel() const { return static_cast<TDomainPanel&>(DetailsPanel()); }
  // The object is the domain set (TDomains).
  void SetObject(TRefObject* object) override;
  bool Apply() override;
  void GotoAnchor(const TAnchor* anchor) override;
  // Asks which deleted domains lose their users' contents; the dialog by default.
  TDeleteContentAsker ask_delete_content;

 protected:
  void SetupColumns() override;
  bool SaveItem(TDataItem& item) override;
  void DeleteItem(TDataItem& item) override;
  std::unique_ptr<TAnchor> AnchorOf(const TDataItem& item) override;

 private:
  TDomains* Domains() const;
  void DeleteMarked();

  TDrivers& drivers_;
  std::vector<std::string> deleted_;
};

}  // namespace quillon::pages

#pragma once
// A domain's users page: the domain's users, mail lists and aliases in a grid, and the selected
// one in a details panel with the tabs "Basic", "Advanced", "Membership", "Referral", "Sieve" and
// "Quotas". Saving creates, updates, renames and deletes users of the domain's user set.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editing/frames_qt/list_page.h"
#include "model/domain.h"
#include "model/user.h"
#include "pages/mailboxes/record_dialogs.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;

namespace quillon {
class TDrivers;
class TFolders;
class TRulezzzMeter;
}  // namespace quillon

namespace quillon::pages {

class TContentsBox;
class TQuotaTab;

// Opens the folders of a user (the user and the folder set the page found for it).
using TFoldersOpener = std::function<void(TUser& user, TFolders& folders, QWidget* page)>;
// The folders window registers itself here; without it the users page has no "Folders..."
// command.
void SetFoldersOpener(TFoldersOpener opener);

class TUserPanel : public TQtDetailsPanel {
 public:
  explicit TUserPanel(TDrivers& drivers);

  bool Validate(bool show_errors) override;
  bool Edit(TSepDataContainer* record, TRefObject* set) override;
  // The user set the page shows, where names are checked and scripts fetched.
  void SetUsers(TUsers* users) { users_ = users; }

  // The biometric library, by name or path.
  std::string biometric_library;

  QTabWidget* Tabs() const { return tabs_; }
  QLineEdit* NameEdit() const { return name_; }
  QCheckBox* ExpiresCheck() const { return expires_; }
  QDateEdit* ExpirationEdit() const { return expiration_; }
  QRadioButton* TypeButton(int index) const;
  QStackedWidget* TypePages() const { return type_pages_; }
  QLineEdit* PasswordEdit() const { return password_; }
  QLineEdit* ConfirmEdit() const { return confirm_; }
  QComboBox* AuthCombo() const { return auth_; }
  QCheckBox* HardwareAuthCheck() const { return hardware_auth_; }
  QPushButton* BiometricsButton() const { return biometrics_; }
  QLineEdit* FullNameEdit() const { return full_name_; }
  QLineEdit* InboxEdit() const { return inbox_; }
  QGroupBox* SendingRightsBox() const { return sending_; }
  TRulezzzMeter* LocalMeter() const { return local_; }
  TRulezzzMeter* RelayMeter() const { return relay_; }
  QLineEdit* ListOwnerEdit() const { return list_owner_; }
  QPlainTextEdit* ListAddressesEdit() const { return list_addresses_; }
  QPlainTextEdit* AliasAddressesEdit() const { return alias_addresses_; }
  QPlainTextEdit* CcInEdit() const { return cc_in_; }
  QPlainTextEdit* CcOutEdit() const { return cc_out_; }
  QPlainTextEdit* CommentEdit() const { return comment_; }
  QCheckBox* GroupMatesCheck() const { return group_mates_; }
  QTreeWidget* GroupsOut() const { return groups_out_; }
  QTreeWidget* GroupsIn() const { return groups_in_; }
  QPushButton* AddGroupButton() const { return add_group_; }
  QPushButton* RemoveGroupButton() const { return remove_group_; }
  TContentsBox* Contents() const { return contents_; }
  QPlainTextEdit* SieveEdit() const { return sieve_; }
  TQuotaTab* Quotas() const { return quotas_; }

 protected:
  void LoadControls() override;
  void StoreControls() override;
  void InitNew(TSepDataContainer& work_copy) override;

 private:
  QWidget* MakeBasicTab();
  QWidget* MakeAdvancedTab();
  QWidget* MakeMembershipTab();
  QWidget* MakeReferralTab();
  void TypeChanged();
  void FillGroupLists();
  void UpdateGroupButtons();
  void ShowSieve();
  void Enrol();
  void ShowBiometricState();
  bool Fail(const std::string& message, QWidget* tab, QWidget* focus, bool show_errors);

  TDrivers& drivers_;
  TUsers* users_ = nullptr;
  std::string loaded_name_;
  bool groups_filled_ = false;
  bool sieve_shown_ = false;
  bool showing_sieve_ = false;
  // The compiled form of the script as last checked.
  std::string compiled_sieve_;

  QTabWidget* tabs_;
  QWidget* basic_tab_;
  QWidget* advanced_tab_;
  QWidget* membership_tab_;
  QWidget* referral_tab_;
  QWidget* sieve_tab_;
  QLineEdit* name_;
  QCheckBox* expires_;
  QDateEdit* expiration_;
  QButtonGroup* type_group_;
  QStackedWidget* type_pages_;
  QWidget* ordinary_page_;
  QLineEdit* password_;
  QLineEdit* confirm_;
  QComboBox* auth_;
  QCheckBox* hardware_auth_;
  QPushButton* biometrics_;
  QLineEdit* full_name_;
  QLineEdit* inbox_;
  QGroupBox* sending_;
  TRulezzzMeter* local_;
  TRulezzzMeter* relay_;
  QLineEdit* list_owner_;
  QPlainTextEdit* list_addresses_;
  QPlainTextEdit* alias_addresses_;
  QPlainTextEdit* cc_in_;
  QPlainTextEdit* cc_out_;
  QPlainTextEdit* comment_;
  QCheckBox* group_mates_;
  QTreeWidget* groups_out_;
  QTreeWidget* groups_in_;
  QPushButton* add_group_;
  QPushButton* remove_group_;
  TContentsBox* contents_;
  QPlainTextEdit* sieve_;
  TQuotaTab* quotas_;
};

class TUsersPage : public TQtListPage {
 public:
  explicit TUsersPage(TDrivers& drivers, QWidget* parent = nullptr);
  ~TUsersPage() override;

  TUserPanel& Panel() const { return static_cast<TUserPanel&>(DetailsPanel()); }
  // The object is the domain (TDomain); the page reads its users.
  void SetObject(TRefObject* object) override;
  bool Apply() override;
  void GotoAnchor(const TAnchor* anchor) override;
  TUsers* Users() const { return users_.get(); }
  QAction* FoldersAction() const { return folders_; }
  // Asks which deleted users lose their folders; the dialog by default.
  TDeleteContentAsker ask_delete_content;

 protected:
  void SetupColumns() override;
  bool SaveItem(TDataItem& item) override;
  void DeleteItem(TDataItem& item) override;
  std::unique_ptr<TAnchor> AnchorOf(const TDataItem& item) override;
  void ActionStateChanged(TPageAction action) override;

 private:
  void DeleteMarked();
  void OpenFolders();
  bool WriteLargeFields(TDataItem& item);

  TDrivers& drivers_;
  TFoldersOpener opener_;
  TRefHolder<TUsers> users_;
  TDomain* domain_ = nullptr;
  std::vector<std::string> deleted_;
  QAction* folders_ = nullptr;
};

}  // namespace quillon::pages

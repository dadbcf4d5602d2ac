#pragma once
// The remote POP page: the jobs that collect mail from POP3 mailboxes elsewhere, in the grid
// (name, server, authentication method), the selected one in the details panel with its
// connection, schedules, message handling and copy-to addresses.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <array>

#include "pages/jobs/job_list_page.h"
#include "pages/jobs/job_panel.h"

namespace quillon::pages {

// The keys of a remote POP row.
enum TRemotePopKey : int32_t {
  kPopName = 1,
  kPopCopyTo = 4,
  kPopFlags = 7,
  kPopPassword = 9,  // the stored (encrypted) form
  kPopAuthMethod = 11,
  kPopPort = 55,
  kPopServer = 56,
  kPopUserName = 57,
  kPopForwardTo = 58,
  kPopMode = 59,
  kPopParsedFields = 60,
  kPopKeepDays = 79,
  kPopCountLimit = 80,
  kPopMailboxLimit = 81,
  kPopSkipLarger = 82,
  kPopDeleteLarger = 83,
};

inline constexpr int32_t kPopRegularPort = 110;
inline constexpr int32_t kPopSecurePort = 995;

inline constexpr char kClearUidQuestion[] =
    "This will force messages which was received already to be downloaded again.\r\n"
    "Do you wish to clear UID store?";
inline constexpr char kUidStoreCleared[] = "UID store was successfully cleared";
inline constexpr char kUidStoreNotCleared[] = "Failed to clear UID store";

class TRPopDetailsEdFrame : public TJobPanel {
 public:
  TRPopDetailsEdFrame(TDrivers& drivers, QWidget* parent = nullptr);
  // Every rule, each time: name, server, user name and password must be given.
  bool Validate(bool show_errors) override;
  // Empties the stored job's store of collected message identifiers, after asking.
  void ClearUidStore();

  QLineEdit* name_edit;
  QPushButton* clear_uid_button;
  QLineEdit* server_edit;
  QComboBox* connection_combo;
  QLineEdit* port_edit;
  QComboBox* auth_combo;
  QLineEdit* user_edit;
  QLineEdit* password_edit;
  QRadioButton* account_button;
  QRadioButton* domain_button;
  QLineEdit* forward_edit;
  // The switches of flag bits 0 to 7 and 9, by bit; bit 8 is the pair of radio buttons.
  QCheckBox* parse_received_box;
  QCheckBox* parse_fields_box;
  QLineEdit* parse_fields_edit;
  QCheckBox* days_box;
  QCheckBox* count_box;
  QCheckBox* mailbox_box;
  QCheckBox* skip_box;
  QCheckBox* delete_box;
  QCheckBox* small_first_box;
  QCheckBox* dedupe_box;
  QRadioButton* leave_button;
  QRadioButton* delete_from_server_button;
  QLineEdit* days_edit;
  QLineEdit* count_edit;
  QLineEdit* mailbox_edit;
  QLineEdit* skip_edit;
  QLineEdit* delete_edit;
  QPlainTextEdit* copy_to_memo;

 protected:
  void LoadControls() override;
  void StoreControls() override;
  void InitNew(TSepDataContainer& work_copy) override;
  void EnableStoredJobButtons(bool stored) override;

 private:
  void UpdateEnabling();
  int PortSlot() const;
  void ConnectionChosen();
  void PortEdited();

  // The port last used for "Regular" and STARTTLS, and for SSL/TLS.
  std::array<int32_t, 2> ports_{kPopRegularPort, kPopSecurePort};
  bool loading_ = false;
};

class TRemotePopPage : public TJobListPage {
 public:
  TRemotePopPage(TPageContext& context, QWidget* parent = nullptr);
  TRPopDetailsEdFrame& Panel() const { return static_cast<TRPopDetailsEdFrame&>(DetailsPanel()); }
  // The object is the job set (TRemotePops).
  void SetObject(TRefObject* object) override;

 protected:
  void SetupColumns() override;
  bool SaveItem(TDataItem& item) override;
};

}  // namespace quillon::pages

#pragma once
// The ETRN/ATRN page: the jobs that ask another server to release the mail it holds for this
// server's domains, in the grid (ATRN or ETRN, host, parameters, authentication method), the
// selected one in the details panel with its schedules.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "pages/jobs/job_list_page.h"
#include "pages/jobs/job_panel.h"

namespace quillon::pages {

// The keys of an ETRN/ATRN row.
enum TEtrnAtrnKey : int32_t {
  kEtrnFlags = 7,     // the flag word as loaded
  kEtrnPassword = 9,  // the stored (encrypted) form
  kEtrnAuthMethod = 11,
  kEtrnAtrn = 28,
  kEtrnUserName = 57,
  kEtrnHost = 68,
  kEtrnParameters = 69,
  kEtrnAuthenticate = 70,
};

class TEtrnAtrnDetailsEdFrame : public TJobPanel {
 public:
  TEtrnAtrnDetailsEdFrame(TDrivers& drivers, QWidget* parent = nullptr);
  // Only an authenticating job needs its user name and password.
  bool Validate(bool show_errors) override;

  QRadioButton* etrn_button;
  QRadioButton* atrn_button;
  QLineEdit* host_edit;
  QLineEdit* parameters_edit;
  QCheckBox* auth_box;
  QComboBox* auth_combo;
  QLineEdit* user_edit;
  QLineEdit* password_edit;

 protected:
  void LoadControls() override;
  void StoreControls() override;
  void InitNew(TSepDataContainer& work_copy) override;

 private:
  void UpdateEnabling();
  QWidget* auth_group_;
};

class TEtrnAtrnPage : public TJobListPage {
 public:
  TEtrnAtrnPage(TPageContext& context, QWidget* parent = nullptr);
  TEtrnAtrnDetailsEdFrame& Panel() const {
    return static_cast<TEtrnAtrnDetailsEdFrame&>(DetailsPanel());
  }
  // The object is the job set (TEtrnAtrns).
  void SetObject(TRefObject* object) override;

 protected:
  void SetupColumns() override;
  bool SaveItem(TDataItem& item) override;
};

}  // namespace quillon::pages

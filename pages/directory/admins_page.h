#pragma once
// The global administrators page: the accounts that may administer the whole server, one name
// per row, and in the details panel the name with the password entered twice. The store finds
// administrators by name; the password is kept scrambled there and shown masked here.

#include <QLineEdit>

#include "pages/directory/directory_page.h"

namespace quillon::pages {

inline constexpr const char* kPasswordNotConfirmed = "The password was not correctly confirmed";

// The keys of an administrator row; key 101 (kLoadedKeyKey) holds the name stored under.
enum TAdminKey : int32_t { kAdminName = 1, kAdminPassword = 9 };

class TAdminPanel : public TNamedRecordPanel {
 public:
  explicit TAdminPanel(QWidget* parent = nullptr);

  QLineEdit* NameEdit() const { return name_; }
  QLineEdit* PasswordEdit() const { return password_; }
  QLineEdit* ConfirmEdit() const { return confirm_; }

  // Checked whether or not it was changed (a new record only once it was): an empty name, a name
  // another administrator has, and a confirmation that differs from the password (exactly,
  // letter case included).
  bool Validate(bool show_errors) override;

 protected:
  void LoadControls() override;
  void StoreControls() override;
  void InitNew(TSepDataContainer& work_copy) override;

 private:
  QLineEdit* name_;
  QLineEdit* password_;
  QLineEdit* confirm_;
};

class TGlobalAdminsPage : public TNamedRecordPage {
 public:
  explicit TGlobalAdminsPage(QWidget* parent = nullptr);

  TAdminPanel& Panel() const { return static_cast<TAdminPanel&>(DetailsPanel()); }

 protected:
  void SetupColumns() override;
  void Fill(TCustomRecord& record, TDataItem& item) override;
  bool SaveItem(TDataItem& item) override;
  bool DeleteStored(TCustomSet& set, const std::string& name) override;
};

}  // namespace quillon::pages

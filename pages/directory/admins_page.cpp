/*
 * Edits global administrator accounts through a details panel holding the name, the password and
 * its confirmation, and a list page that turns stored administrators into rows and rows back into
 * stored blocks. LoadControls puts the stored password into both password boxes, StoreControls
 * writes the name and password back, and Validate runs the page's shared name check before
 * comparing the two boxes. Each row also keeps its name under kLoadedKeyKey, so SaveItem can
 * update the record under the name it was stored by even after a rename. The password goes through
 * EncryptPassword before it is stored.
 */
#include "pages/directory/admins_page.h"

#include <QFormLayout>

#include "editing/frames/confirmation.h"
#include "foundation/password_encoding.h"
#include "model/global_admin.h"
#include "pages/directory/stored_text.h"

namespace quillon::pages {

// ---- TAdminPanel ----

TAdminPanel::TAdminPanel(QWidget* parent) : TNamedRecordPanel(parent) {
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("edName"));
  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("edPassword"));
  password_->setEchoMode(QLineEdit::Password);
  confirm_ = new QLineEdit(this);
  confirm_->setObjectName(QStringLiteral("edConfirm"));
  confirm_->setEchoMode(QLineEdit::Password);
  auto* form = new QFormLayout(this);
  form->addRow(tr("&Name:"), name_);
  form->addRow(tr("&Password:"), password_);
  form->addRow(tr("&Confirm:"), confirm_);
  // Watching all three edits means a change to any of them marks the record modified.
  for (QLineEdit* edit : {name_, password_, confirm_}) WatchChanges(edit);
}

bool TAdminPanel::Validate(bool show_errors) {
  // A new record left untouched is not saved (the panel shows one after its row was deleted).
  if (WorkCopy() == nullptr || (IsNew() && !IsModified())) return true;
  if (!ValidateName(ToStored(name_->text()), name_, show_errors)) return false;
  // An exact QString comparison, so the two entries must match letter for letter.
  if (password_->text() == confirm_->text()) return true;
  if (show_errors) {
    Confirmations().Inform(kPasswordNotConfirmed);
    password_->setFocus(Qt::OtherFocusReason);
  }
  return false;
}

void TAdminPanel::LoadControls() {
  const TSepDataContainer& c = *WorkCopy();
  name_->setText(FromStored(c.GetStr(kAdminName)));
  const QString password = FromStored(c.GetStr(kAdminPassword));
  password_->setText(password);
  // The confirmation gets the same text, so an unchanged record passes Validate.
  confirm_->setText(password);
}

void TAdminPanel::StoreControls() {
  TSepDataContainer& c = *WorkCopy();
  c.SetStr(kAdminName, ToStored(name_->text()));
  c.SetStr(kAdminPassword, ToStored(password_->text()));
}

void TAdminPanel::InitNew(TSepDataContainer& work_copy) {
  TNamedRecordPanel::InitNew(work_copy);
  work_copy.SetStr(kAdminName, "");
  work_copy.SetStr(kAdminPassword, "");
  // An unstored work copy makes SaveItem insert rather than update.
  work_copy.SetStored(false);
}

// ---- TGlobalAdminsPage ----

TGlobalAdminsPage::TGlobalAdminsPage(QWidget* parent)
    : TNamedRecordPage(std::make_unique<TAdminPanel>(), kAdminName, kLoadedKeyKey, parent) {}

void TGlobalAdminsPage::SetupColumns() {
  auto editor = std::make_unique<TStringEditor>();
  CheckNamesEditedInPlace(*editor);
  // The column is as wide as 20 'M' characters in the page's font.
  AddTextColumn(kAdminName, u"Name", 20 * fontMetrics().horizontalAdvance(QLatin1Char('M')),
                std::move(editor));
}

void TGlobalAdminsPage::Fill(TCustomRecord& record, TDataItem& item) {
  // The cast assumes that every record of this page's set is a TGlobalAdmin.
  auto& admin = static_cast<TGlobalAdmin&>(record);
  const std::string name = admin.Name();
  item.SetStr(kAdminName, name);
  item.SetStr(kAdminPassword, admin.Password());
  item.SetStr(kLoadedKeyKey, name);
}

bool TGlobalAdminsPage::SaveItem(TDataItem& item) {
  auto* admins = dynamic_cast<TGlobalAdmins*>(Set());
  if (admins == nullptr) return false;
  const std::string name = item.GetStr(kAdminName);
  const std::vector<uint8_t> block =
      TBlockBuilder()
          .Str(TGlobalAdmin::kName, name)
          .Str(TGlobalAdmin::kPassword, EncryptPassword(item.GetStr(kAdminPassword)))
          .Build();
  TWriteOperation write(*admins);
  if (item.Stored()) {
    // Keyed by the loaded name: after renaming bob to rob, the record stored as bob is updated to
    // rob.
    if (!admins->Update(block.data(), item.GetStr(kLoadedKeyKey))) return false;
  } else {
    TRefHolder<TGlobalAdmin> stored(admins->Insert(block.data()));
    if (!stored) return false;
  }
  // A later change before the next load goes to the record under its new name.
  item.SetStr(kLoadedKeyKey, name);
  return true;
}

bool TGlobalAdminsPage::DeleteStored(TCustomSet& set, const std::string& name) {
  return static_cast<TGlobalAdmins&>(set).Delete(name);
}

}  // namespace quillon::pages

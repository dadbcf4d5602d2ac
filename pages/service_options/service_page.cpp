/*
 * Implements the base page's load, apply, revert and modified test around the framework's links.
 * SetObject reads links, passwords and the page's own values under one read operation, then Revert
 * shows them all. Apply copies controls into values and, under one write operation, stores links,
 * passwords and own values, trying each part and returning false if any failed. Revert shows the
 * links with filling_controls_ set so control signals skip the enabling, then passwords and own
 * values, and ends with one UpdateEnabling.
 */
#include "pages/service_options/service_page.h"

#include <QVBoxLayout>

namespace quillon::pages::service {

TServicePage::TServicePage(TRefHolder<TOptions> options, QWidget* parent)
    : TQtOptionsPage(std::move(options), parent) {}

void TServicePage::AddPassword(QLineEdit* edit, std::string section, std::string key) {
  edit->setEchoMode(QLineEdit::Password);
  edit->setObjectName(QString::fromStdString(key));
  passwords_.push_back(
      {edit, TPasswordOption(std::move(section), std::move(key), TPasswordEncoding::kStored)});
}

void TServicePage::SetObject(TRefObject* object) {
  // The links' values and the page's own are read in one operation, then shown once.
  TMainEditorFrame::SetObject(object);
  // Without options nothing is read, but Revert still runs and shows the current values.
  if (TOptions* options = Options()) {
    TReadOperation read(*options);
    LoadValues();
    for (TPassword& password : passwords_) password.option.Load(*options);
    ReadExtra(*options);
  }
  Revert();
}

bool TServicePage::Apply() {
  ControlsToValues();
  TOptions* options = Options();
  // With no store there is nothing to write, which counts as success.
  if (options == nullptr) return true;
  TWriteOperation write(*options);
  bool stored = StoreValues();
  for (TPassword& password : passwords_) {
    // Each password is stored even after an earlier part failed; a failed one keeps its typed
    // text.
    if (password.option.Store(*options, password.edit->text().toStdU16String())) {
      // What was typed is not left on the screen.
      password.edit->setText(QString::fromStdU16String(std::u16string(password.option.Shown())));
    } else {
      stored = false;
    }
  }
  if (!WriteExtra(*options)) stored = false;
  return stored;
}

void TServicePage::Revert() {
  // The flag makes Follow skip the enabling for every control the framework fills; the single
  // UpdateEnabling at the end covers them all.
  filling_controls_ = true;
  TQtOptionsPage::Revert();
  filling_controls_ = false;
  for (const TPassword& password : passwords_) {
    password.edit->setText(QString::fromStdU16String(std::u16string(password.option.Shown())));
  }
  ShowExtra();
  UpdateEnabling();
}

bool TServicePage::ExtraModified() {
  for (const TPassword& password : passwords_) {
    // Any password edit whose text differs makes the page modified before its own values are
    // checked.
    if (password.option.Changed(password.edit->text().toStdU16String())) return true;
  }
  return OwnExtraModified();
}

QWidget* TServicePage::AddTab(const QString& title) {
  // The tab widget is made on the first call and added to the page layout with stretch 1.
  if (tabs_ == nullptr) {
    tabs_ = new QTabWidget(this);
    PageLayout()->addWidget(tabs_, 1);
  }
  auto* tab = new QWidget(tabs_);
  new QVBoxLayout(tab);
  tabs_->addTab(tab, title);
  return tab;
}

}  // namespace quillon::pages::service

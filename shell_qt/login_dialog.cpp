/*
 * Builds the login dialog and converts between its widgets and TLoginFields. There are three mode
 * radio buttons, a form of host, user name, password and port, and OK and Cancel buttons. Texts
 * cross in the local 8-bit encoding. Every toggle of a mode button reruns UpdateEnabled, so the
 * form's labels and fields follow the remote button. OK goes through TryAccept, which runs
 * ValidateLogin on the current fields. Run fills the dialog, picks where the focus starts and
 * turns any result other than Accepted into the mode kCancelled.
 */
#include "shell_qt/login_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quillon::shell {

namespace {

// The login strings are bytes in the local 8-bit encoding; ToBytes below is the reverse
// conversion, used by Fields.
QString FromBytes(const std::string& text) {
  return QString::fromLocal8Bit(text);
}
std::string ToBytes(const QString& text) {
  return text.toLocal8Bit().toStdString();
}

}  // namespace

TLoginDialog::TLoginDialog(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Login");
  auto* layout = new QVBoxLayout(this);
  rbLocalComputer = new QRadioButton("&Local Computer", this);
  rbRemoteComputer = new QRadioButton("&Remote Computer", this);
  rbExclusiveMode = new QRadioButton("&Exclusive mode (server MUST be stopped)", this);
  // The radio buttons share a parent, so they are mutually exclusive, and local stays checked
  // until SetFields says otherwise.
  rbLocalComputer->setChecked(true);

  cobHost = new QComboBox(this);
  cobHost->setEditable(true);
  // NoInsert keeps a typed host out of the drop-down list; the host is read back through
  // currentText.
  cobHost->setInsertPolicy(QComboBox::NoInsert);
  edUserName = new QLineEdit(this);
  edUserPass = new QLineEdit(this);
  edUserPass->setEchoMode(QLineEdit::Password);
  edPort = new QLineEdit(this);

  auto* form = new QFormLayout;
  const std::pair<const char*, QWidget*> rows[] = {{"&Host:", cobHost},
                                                   {"&User Name:", edUserName},
                                                   {"&Password:", edUserPass},
                                                   {"P&ort:", edPort}};
  // The labels are kept so that UpdateEnabled can grey them with their fields; the buddy makes
  // each label's mnemonic move the focus to its field.
  for (const auto& [text, field] : rows) {
    auto* label = new QLabel(text, this);
    label->setBuddy(field);
    labels_.push_back(label);
    form->addRow(label, field);
  }
  layout->addWidget(rbLocalComputer);
  layout->addWidget(rbRemoteComputer);
  layout->addLayout(form);
  layout->addWidget(rbExclusiveMode);

  auto* buttons = new QDialogButtonBox(this);
  // Only the buttons' clicked signals are connected, not the button box's accepted signal, so the
  // dialog is accepted only through TryAccept.
  btOk = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  btCancel = buttons->addButton("Cancel", QDialogButtonBox::RejectRole);
  btOk->setDefault(true);
  layout->addWidget(buttons);
  connect(btOk, &QPushButton::clicked, this, &TLoginDialog::TryAccept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  for (QRadioButton* button : {rbLocalComputer, rbRemoteComputer, rbExclusiveMode})
    connect(button, &QRadioButton::toggled, this, &TLoginDialog::UpdateEnabled);

  // Tab order follows the visual order, with the exclusive-mode button after the port field.
  setTabOrder(rbLocalComputer, rbRemoteComputer);
  setTabOrder(rbRemoteComputer, cobHost);
  setTabOrder(cobHost, edUserName);
  setTabOrder(edUserName, edUserPass);
  setTabOrder(edUserPass, edPort);
  setTabOrder(edPort, rbExclusiveMode);
  setTabOrder(rbExclusiveMode, btOk);
  setTabOrder(btOk, btCancel);

  show_problem = [this](const QString& text) { QMessageBox::warning(this, "Login", text); };
  // The local button was checked before the toggled connections existed, so the first enabled
  // state has to be applied here.
  UpdateEnabled();
}

void TLoginDialog::UpdateEnabled() {
  const bool remote = rbRemoteComputer->isChecked();
  for (QLabel* label : labels_) label->setEnabled(remote);
  for (QWidget* field : {static_cast<QWidget*>(cobHost), static_cast<QWidget*>(edUserName),
                         static_cast<QWidget*>(edUserPass), static_cast<QWidget*>(edPort)})
    field->setEnabled(remote);
}

void TLoginDialog::SetFields(const TLoginFields& fields) {
  // Any mode but remote or exclusive, kLocal and kCancelled among them, checks the local button.
  switch (fields.mode) {
    case TConnectionMode::kRemote:
      rbRemoteComputer->setChecked(true);
      break;
    case TConnectionMode::kExclusive:
      rbExclusiveMode->setChecked(true);
      break;
    default:
      rbLocalComputer->setChecked(true);
      break;
  }
  cobHost->setEditText(FromBytes(fields.host));
  edUserName->setText(FromBytes(fields.user));
  edUserPass->setText(FromBytes(fields.password));
  edPort->setText(FromBytes(fields.port));
  // Checking a button that is already checked emits no toggled signal, so the enabled state is
  // refreshed here in any case.
  UpdateEnabled();
}

TLoginFields TLoginDialog::Fields() const {
  TLoginFields fields;
  // Only one button is checked at a time; with neither remote nor exclusive checked, the mode is
  // local.
  fields.mode = rbRemoteComputer->isChecked()  ? TConnectionMode::kRemote
                : rbExclusiveMode->isChecked() ? TConnectionMode::kExclusive
                                               : TConnectionMode::kLocal;
  fields.host = ToBytes(cobHost->currentText());
  fields.user = ToBytes(edUserName->text());
  fields.password = ToBytes(edUserPass->text());
  fields.port = ToBytes(edPort->text());
  return fields;
}

QWidget* TLoginDialog::FieldWidget(TLoginField field) const {
  switch (field) {
    case TLoginField::kHost:
      return cobHost;
    case TLoginField::kUser:
      return edUserName;
    case TLoginField::kPassword:
      return edUserPass;
    case TLoginField::kPort:
      return edPort;
  }
  // Reached only by a value outside the four enumerators.
  return nullptr;
}

void TLoginDialog::TryAccept() {
  if (const std::optional<TLoginProblem> problem = ValidateLogin(Fields())) {
    show_problem(QString::fromLatin1(problem->message.c_str()));
    // The focus moves to the field the problem names, and the dialog stays open.
    FieldWidget(problem->field)->setFocus(Qt::OtherFocusReason);
    return;
  }
  accept();
}

TLoginFields TLoginDialog::Run(const TLoginFields& initial) {
  SetFields(initial);
  // The focus starts on the checked mode, or for remote mode on the first field that still
  // needs a text (the password, when the command line named the server).
  QWidget* first = rbExclusiveMode->isChecked() ? rbExclusiveMode : rbLocalComputer;
  if (rbRemoteComputer->isChecked()) {
    const std::optional<TLoginProblem> problem = ValidateLogin(Fields());
    // With no problem found in the remote fields, the focus starts on the host box.
    first = problem ? FieldWidget(problem->field) : cobHost;
  }
  first->setFocus(Qt::OtherFocusReason);
  // Cancel, Escape or closing the window all end here with a fresh TLoginFields whose only set
  // member is the mode kCancelled.
  if (exec() != QDialog::Accepted) {
    TLoginFields cancelled;
    cancelled.mode = TConnectionMode::kCancelled;
    return cancelled;
  }
  return Fields();
}

}  // namespace quillon::shell

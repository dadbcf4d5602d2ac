#pragma once
// The login dialog: how to reach the server. Local computer, remote computer with host, user
// name, password and port, or exclusive mode. The four fields are enabled only for remote
// computer; OK checks them and, on a problem, says so and puts the focus on the field.

#include <QDialog>
#include <functional>

#include "shell/login.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QPushButton;

namespace quillon::shell {

class TLoginDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TLoginDialog(QWidget* parent = nullptr);

  // Sets the texts and the checked mode.
  void SetFields(const TLoginFields& fields);
  // The checked mode and the texts.
  TLoginFields Fields() const;
  // Shows the dialog modally: what it holds after OK, or the mode kCancelled.
  TLoginFields Run(const TLoginFields& initial);

  // Shows a validation message; a plain message box unless a test replaces it.
  std::function<void(const QString& text)> show_problem;

  QRadioButton* rbLocalComputer;
  QRadioButton* rbRemoteComputer;
  QRadioButton* rbExclusiveMode;
  QComboBox* cobHost;
  QLineEdit* edUserName;
  QLineEdit* edUserPass;
  QLineEdit* edPort;
  QPushButton* btOk;
  QPushButton* btCancel;

 private:
  void UpdateEnabled();
  void TryAccept();
  QWidget* FieldWidget(TLoginField field) const;

  QList<QLabel*> labels_;
};

}  // namespace quillon::shell

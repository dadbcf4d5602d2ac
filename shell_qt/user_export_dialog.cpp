#include "shell_qt/user_export_dialog.h"

#include <QCheckBox>
#include <QGridLayout>

namespace quillon::shell {

TUserExportDialog::TUserExportDialog(QWidget* parent, const QString& domain)
    : QFileDialog(parent, "Export users of " + domain) {
  // The widget form of the dialog, which takes the check box.
  setOption(QFileDialog::DontUseNativeDialog);
  // The export asks about an existing file itself.
  setOption(QFileDialog::DontConfirmOverwrite);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  setNameFilter("CSV files (*.csv *.CSV)");
  setDefaultSuffix("csv");

  passwords_ = new QCheckBox("Include the users' &passwords (written in clear text)", this);
  passwords_->setObjectName("cbPasswords");
  passwords_->setChecked(false);
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
    grid->addWidget(passwords_, grid->rowCount(), 0, 1, grid->columnCount());
  }
}

bool TUserExportDialog::WithPasswords() const {
  return passwords_->isChecked();
}

QString TUserExportDialog::FileName() const {
  const QStringList files = selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

}  // namespace quillon::shell

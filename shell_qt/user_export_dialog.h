#pragma once
// The save dialog of the users' export: a file name, filtered to CSV files, and a check box
// that asks for the users' passwords in the file. The box is off whenever the dialog opens, so
// the passwords are written only when the administrator asks for them each time.

#include <QFileDialog>

class QCheckBox;

namespace quillon::shell {

class TUserExportDialog : public QFileDialog {
  Q_OBJECT

 public:
  // `domain`: the display name, shown in the caption.
  TUserExportDialog(QWidget* parent, const QString& domain);

  bool WithPasswords() const;
  QString FileName() const;

 private:
  QCheckBox* passwords_;
};

// The question asked before passwords are written into a file.
inline constexpr char kPasswordsInClearQuestion[] =
    "The file will hold the users' passwords in clear text: anyone who can read the file can "
    "read them. Write the passwords into the file?";
inline constexpr char kOverwriteQuestion[] = "Overwrite existing file?";

}  // namespace quillon::shell

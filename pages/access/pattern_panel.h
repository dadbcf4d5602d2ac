#pragma once
// What the details panels of the lists and rule sets share: the group "Pattern" (the check box
// "From File", the pattern and the buttons that pick and edit the file), the panel's own fields
// below it, and the group "Pattern Format" last.
//
// Pattern files are reached only when the console runs on the server's machine (local or
// exclusive mode) and only inside the server folder; in remote mode "From File" can still be
// checked (the server reads the file) but both file buttons stay disabled.

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <functional>
#include <string>

#include "editing/frames_qt/details_panel.h"

namespace quillon::pages {

// Where pattern files may be picked and edited.
struct TPatternFileAccess {
  // Local or exclusive mode: the server folder is on this machine.
  bool on_server_machine = false;
  std::string server_folder;
};

class TPatternPanel : public TQtDetailsPanel {
 public:
  explicit TPatternPanel(TPatternFileAccess files, QWidget* parent = nullptr);

  QCheckBox* FromFileBox() const { return from_file_; }
  QLineEdit* PatternEdit() const { return pattern_; }
  QToolButton* SelectFileButton() const { return select_file_; }
  QToolButton* EditFileButton() const { return edit_file_; }
  QRadioButton* ExpressionButton() const { return expression_; }
  QRadioButton* WildcardsButton() const { return wildcards_; }

  // Asks for a file, starting at `start`; the chosen path, or empty when cancelled. An open-file
  // dialog unless replaced.
  std::function<QString(const QString& start)> PickFile;

  // The file buttons. SelectFile answers whether a file was chosen.
  bool SelectFile();
  void EditFile();

 protected:
  // The panel's own fields, between the two groups.
  QFormLayout* Fields() const { return fields_; }
  // The pattern controls from and to the working copy (keys 21 and 65).
  void LoadPattern();
  void StorePattern();
  void InitNew(TSepDataContainer& work_copy) override;
  void FocusFirstControl() override;

 private:
  void UpdateFileButtons();
  bool Wildcards() const { return wildcards_->isChecked(); }

  TPatternFileAccess files_;
  QCheckBox* from_file_;
  QLineEdit* pattern_;
  QToolButton* select_file_;
  QToolButton* edit_file_;
  QFormLayout* fields_;
  QRadioButton* expression_;
  QRadioButton* wildcards_;
};

}  // namespace quillon::pages

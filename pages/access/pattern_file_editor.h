#pragma once
// The editor of a pattern file: a sizeable window captioned with the file's path, the lines in a
// memo without word wrap, "&Save" and "&Cancel". Escape cancels.

#include <QDialog>
#include <string>
#include <vector>

class QPlainTextEdit;
class QPushButton;

namespace quillon::pages {

class TPatternFileEditor : public QDialog {
 public:
  TPatternFileEditor(const QString& path, const std::vector<std::string>& lines,
                     QWidget* parent = nullptr);

  std::vector<std::string> Lines() const;
  QPlainTextEdit* Memo() const { return memo_; }
  QPushButton* SaveButton() const { return save_; }

 private:
  QPlainTextEdit* memo_;
  QPushButton* save_;
};

}  // namespace quillon::pages

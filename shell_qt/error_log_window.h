#pragma once
// The Error Log window: the error lines of the run in a read-only text with both scroll bars and
// no word wrap, and a Close button.

#include <QDialog>

class QPlainTextEdit;

namespace quillon::shell {

class TErrorLogWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TErrorLogWindow(QWidget* parent = nullptr);
  // The whole text of the log (the lines so far).
  void SetText(const QString& text);
  QString Text() const;

 private:
  QPlainTextEdit* memo_;
};

}  // namespace quillon::shell

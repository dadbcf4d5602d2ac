/*
 * Sets up a dialog with a read-only, non-wrapping, fixed-width text view and a Close button. The
 * dialog starts at about 90 characters by 20 lines of that font. SetText replaces the whole text,
 * and Text reads it back.
 */
#include "shell_qt/error_log_window.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace quillon::shell {

TErrorLogWindow::TErrorLogWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Error Log");
  auto* layout = new QVBoxLayout(this);
  memo_ = new QPlainTextEdit(this);
  memo_->setReadOnly(true);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(memo_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // Close has the reject role, so closing the window this way gives the result Rejected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  const QFontMetrics metrics(memo_->font());
  // The size covers the whole dialog, so margins and the button row come out of it: with an
  // 8-pixel 'x' and 16-pixel lines, it is 720 by 320.
  resize(metrics.horizontalAdvance(QString(90, 'x')), metrics.lineSpacing() * 20);
}

void TErrorLogWindow::SetText(const QString& text) {
  memo_->setPlainText(text);
  // The newest lines are the ones to read.
  memo_->verticalScrollBar()->setValue(memo_->verticalScrollBar()->maximum());
}

QString TErrorLogWindow::Text() const {
  return memo_->toPlainText();
}

}  // namespace quillon::shell

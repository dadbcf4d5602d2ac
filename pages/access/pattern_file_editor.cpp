/*
 * The modal editor for a pattern file. The constructor turns the file's ANSI lines into wide text
 * joined by newlines and shows it in a memo. Lines converts the memo's text back to ANSI lines
 * split on newlines. The caller reads Lines only after the dialog is accepted.
 */
#include "pages/access/pattern_file_editor.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/codepage.h"

namespace quillon::pages {

TPatternFileEditor::TPatternFileEditor(const QString& path, const std::vector<std::string>& lines,
                                       QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(path);
  setSizeGripEnabled(true);
  memo_ = new QPlainTextEdit(this);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // A fixed-width system font keeps characters of a pattern lined up in columns.
  memo_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  QStringList text;
  for (const std::string& line : lines)
    text << QString::fromStdU16String(platform::AnsiToWide(line));
  // Lines are joined with '\n': {"a", "b"} shows as "a\nb", and an empty vector gives an empty
  // memo.
  memo_->setPlainText(text.join('\n'));

  auto* buttons = new QDialogButtonBox(this);
  save_ = buttons->addButton(tr("&Save"), QDialogButtonBox::AcceptRole);
  buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
  save_->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(memo_);
  layout->addWidget(buttons);
  resize(520, 380);
  memo_->setFocus();
}

std::vector<std::string> TPatternFileEditor::Lines() const {
  const QString text = memo_->toPlainText();
  std::vector<std::string> lines;
  // An empty memo gives no lines; splitting an empty string would give one empty line.
  if (text.isEmpty()) return lines;
  // A trailing newline yields a final empty line: "a\n" gives {"a", ""}.
  for (const QString& line : text.split('\n'))
    lines.push_back(platform::WideToAnsi(line.toStdU16String()));
  return lines;
}

}  // namespace quillon::pages

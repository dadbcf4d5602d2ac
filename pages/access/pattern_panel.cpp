/*
 * The pattern controls shared by the list and rule panels. LoadPattern and StorePattern move the
 * pattern text and two flag bits between the controls and the working copy. The file buttons are
 * enabled only when "From File" is checked and the console is on the server's machine. SelectFile
 * accepts a file only if it resolves inside the server folder. EditFile reads the file, edits it
 * in TPatternFileEditor, writes it back and reports lines that do not compile.
 */
#include "pages/access/pattern_panel.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "editing/frames/confirmation.h"
#include "model/rule.h"
#include "pages/access/access_keys.h"
#include "pages/access/pattern_file_editor.h"
#include "platform/codepage.h"
#include "rules/pattern_files.h"
#include "rules/patterns.h"

namespace quillon::pages {

namespace {

// The wildcard flag is the sign bit, which is why LoadPattern tests `flags < 0`.
constexpr int32_t kFromFileFlag = 1 << kPatternFromFileBit;
constexpr int32_t kWildcardsFlag = INT32_MIN;

QString FromStored(const std::string& text) {
  return QString::fromStdU16String(platform::AnsiToWide(text));
}

std::string ToStored(const QString& text) {
  return platform::WideToAnsi(text.toStdU16String());
}

// The lines that hold a pattern that does not compile, each as "line N: why".
std::vector<std::string> MalformedLines(const std::vector<std::string>& lines, bool wildcards) {
  // Reported line numbers are 1-based. Lines that IsPatternLine rejects are skipped and never
  // reported.
  std::vector<std::string> malformed;
  for (size_t n = 0; n < lines.size(); ++n) {
    if (!rules::IsPatternLine(lines[n])) continue;
    // A wildcard line is converted to an expression first, so both formats are checked by the same
    // compiler.
    const rules::TExpression expression(wildcards ? rules::WildcardToExpression(lines[n])
                                                  : lines[n]);
    if (!expression.Valid())
      malformed.push_back("line " + std::to_string(n + 1) + ": " + expression.Error());
  }
  return malformed;
}

}  // namespace

TPatternPanel::TPatternPanel(TPatternFileAccess files, QWidget* parent)
    : TQtDetailsPanel(parent), files_(std::move(files)) {
  // Defaults to an open-file dialog; a caller can replace PickFile with any function of the same
  // shape.
  PickFile = [this](const QString& start) {
    return QFileDialog::getOpenFileName(this, tr("Pattern file"), start);
  };

  auto* pattern_group = new QGroupBox(tr("Pattern"), this);
  from_file_ = new QCheckBox(tr("From &File"), pattern_group);
  pattern_ = new QLineEdit(pattern_group);
  pattern_->setObjectName("edPattern");
  select_file_ = new QToolButton(pattern_group);
  select_file_->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  select_file_->setToolTip(tr("Select the pattern file"));
  edit_file_ = new QToolButton(pattern_group);
  edit_file_->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  edit_file_->setToolTip(tr("Edit the pattern file"));
  auto* pattern_row = new QHBoxLayout(pattern_group);
  pattern_row->addWidget(from_file_);
  pattern_row->addWidget(pattern_, 1);
  pattern_row->addWidget(select_file_);
  pattern_row->addWidget(edit_file_);

  auto* fields_widget = new QWidget(this);
  fields_ = new QFormLayout(fields_widget);
  fields_->setContentsMargins(0, 0, 0, 0);

  auto* format_group = new QGroupBox(tr("Pattern Format"), this);
  expression_ = new QRadioButton(tr("Regular E&xpression"), format_group);
  wildcards_ = new QRadioButton(tr("With &Wildcards (\"*\" and \"?\")"), format_group);
  auto* format_buttons = new QButtonGroup(format_group);
  // The format buttons are exclusive: checking one unchecks the other.
  format_buttons->addButton(expression_, 0);
  format_buttons->addButton(wildcards_, 1);
  // Regular expression is the format until LoadPattern reads a working copy.
  expression_->setChecked(true);
  auto* format_row = new QHBoxLayout(format_group);
  format_row->addWidget(expression_);
  format_row->addWidget(wildcards_);
  format_row->addStretch();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pattern_group);
  layout->addWidget(fields_widget);
  layout->addWidget(format_group);
  layout->addStretch();

  for (QWidget* w : {static_cast<QWidget*>(from_file_), static_cast<QWidget*>(pattern_),
                     static_cast<QWidget*>(expression_), static_cast<QWidget*>(wildcards_)}) {
    WatchChanges(w);
  }
  connect(from_file_, &QCheckBox::toggled, this, [this] { UpdateFileButtons(); });
  connect(select_file_, &QToolButton::clicked, this, [this] { SelectFile(); });
  connect(edit_file_, &QToolButton::clicked, this, [this] { EditFile(); });
  // Sets the buttons' initial state; "From File" starts unchecked, so both are disabled.
  UpdateFileButtons();
}

void TPatternPanel::UpdateFileButtons() {
  // Both conditions must hold: in remote mode a checked "From File" still leaves both buttons
  // disabled.
  const bool enabled = from_file_->isChecked() && files_.on_server_machine;
  select_file_->setEnabled(enabled);
  edit_file_->setEnabled(enabled);
}

void TPatternPanel::LoadPattern() {
  const TSepDataContainer& c = *WorkCopy();
  const int32_t flags = c.GetInt(kPatternFlagsKey);
  from_file_->setChecked((flags & kFromFileFlag) != 0);
  pattern_->setText(FromStored(c.GetStr(kPatternKey)));
  (flags < 0 ? wildcards_ : expression_)->setChecked(true);
  UpdateFileButtons();
}

void TPatternPanel::StorePattern() {
  TSepDataContainer& c = *WorkCopy();
  c.SetStr(kPatternKey, ToStored(pattern_->text()));
  // The flag word is rebuilt from these two bits alone. Example: wildcards and a file give
  // INT32_MIN | kFromFileFlag, and any other bits of the loaded word are not kept.
  c.SetInt(kPatternFlagsKey,
           (Wildcards() ? kWildcardsFlag : 0) | (from_file_->isChecked() ? kFromFileFlag : 0));
}

void TPatternPanel::InitNew(TSepDataContainer& work_copy) {
  TQtDetailsPanel::InitNew(work_copy);
  // A new entry starts with no flags: a regular expression typed in the field.
  work_copy.SetInt(kPatternFlagsKey, 0);
}

void TPatternPanel::FocusFirstControl() {
  pattern_->setFocus(Qt::OtherFocusReason);
}

bool TPatternPanel::SelectFile() {
  // Also guards direct calls while the button is disabled.
  if (!select_file_->isEnabled()) return false;
  const QString chosen = PickFile(pattern_->text());
  // An empty path means the dialog was cancelled; the pattern is left unchanged.
  if (chosen.isEmpty()) return false;
  // Only files inside the server folder: the server reads them from there.
  const rules::TPatternFiles folder(files_.server_folder);
  std::filesystem::path path;
  std::string error;
  // A path outside the server folder is refused with the resolver's message, and the field keeps
  // its old text.
  if (!folder.Resolve(ToStored(chosen), path, error)) {
    Confirmations().Inform(error);
    return false;
  }
  // The field gets the path as picked, not the resolved one.
  pattern_->setText(chosen);
  return true;
}

void TPatternPanel::EditFile() {
  if (!edit_file_->isEnabled()) return;
  const rules::TPatternFiles folder(files_.server_folder);
  std::filesystem::path path;
  std::string error;
  std::error_code ec;
  // If the current pattern does not resolve or names no existing file, the user picks one, and the
  // new text is resolved again.
  if (!folder.Resolve(ToStored(pattern_->text()), path, error) ||
      !std::filesystem::exists(path, ec)) {
    if (!SelectFile() || !folder.Resolve(ToStored(pattern_->text()), path, error)) return;
  }
  const std::string name = path.string();
  std::vector<std::string> lines;
  // A missing file is not an error: the editor opens empty and the file is created on save.
  if (std::filesystem::exists(path, ec) && !folder.Read(name, lines, error)) {
    Confirmations().Inform("Loading pattern list from file \"" + name + "\" failed. " + error);
    return;
  }
  TPatternFileEditor editor(FromStored(name), lines, this);
  // Cancelling writes nothing and leaves the pattern field unchanged.
  if (editor.exec() != QDialog::Accepted) return;
  lines = editor.Lines();
  if (!folder.Write(name, lines, error)) {
    Confirmations().Inform("Saving pattern list to file \"" + name + "\" failed. " + error);
    return;
  }
  // The pattern field now names the file as resolved inside the server folder.
  pattern_->setText(FromStored(name));
  // Every line is kept as written; the ones the server cannot use are named.
  const std::vector<std::string> malformed = MalformedLines(lines, Wildcards());
  if (!malformed.empty()) {
    std::string text = "The pattern file \"" + name +
                       "\" was saved. These lines are not valid patterns and match nothing:";
    for (const std::string& line : malformed) text += "\n" + line;
    Confirmations().Inform(text);
  }
}

}  // namespace quillon::pages

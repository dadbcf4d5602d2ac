/*
 * Builds an options page from a table of rows, each naming a tab, group, caption, section, key,
 * control kind, number and text default. Rows create tabs and group boxes on first use, in table
 * order. Each control is bound to its section and key through the base page's Bind calls, while
 * passwords and anything a subclass adds go through extra values that load and store themselves.
 * SetObject and Apply set a phase around the base page's work that tells SyncExtra whether to load
 * or store the extras. Apply refuses to store while any number edit is invalid; subclass
 * constructors add their rows, then call FinishLayout.
 */
#include "table_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <charconv>

#include "editing/frames/confirmation.h"

namespace quillon::pages {
namespace {

// Margin on all four sides around the tabs or the single column.
constexpr int kContentMargin = 12;

// Splits the '|'-joined choices of a combo or radio row: "RFC-3161|MS" gives two items.
QStringList Items(const char* text) {
  return QString::fromUtf8(text).split(QLatin1Char('|'));
}

// A whole number the integer option keys hold: digits only, at most 2^31 - 1.
bool IsNumberText(const QString& text) {
  const std::string digits = text.toStdString();
  // Empty text is rejected. "2147483648" fails from_chars as out of range, while "007" passes as
  // 7.
  if (digits.empty()) return false;
  int32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars accepts a leading minus, so the first character is checked here as well.
  return error == std::errc() && end == digits.data() + digits.size() && digits.front() != '-' &&
         digits.front() != '+';
}

}  // namespace

QString PlainCaption(const char* caption) {
  QString plain = QString::fromUtf8(caption);
  // Drops each & that marks a shortcut; a doubled && keeps one &.
  plain.remove(QRegularExpression(QStringLiteral("&(?!&)")));
  while (plain.endsWith(QLatin1Char(':'))) plain.chop(1);
  return plain.trimmed();
}

TTablePage::TTablePage(TRefHolder<TOptions> options, std::span<const TOptionRow> rows,
                       QWidget* parent)
    : TQtOptionsPage(std::move(options), parent), rows_(rows) {
  // A single tabbed row makes the whole page tabbed; without any, every row goes into one column.
  const bool tabbed =
      std::any_of(rows.begin(), rows.end(), [](const TOptionRow& r) { return r.tab != nullptr; });
  if (tabbed) {
    auto* holder = new QWidget(this);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(kContentMargin, kContentMargin, kContentMargin, kContentMargin);
    tabs_ = new QTabWidget(holder);
    layout->addWidget(tabs_);
    PageLayout()->addWidget(holder, 1);
  } else {
    auto* holder = new QWidget(this);
    single_ = new QVBoxLayout(holder);
    single_->setContentsMargins(kContentMargin, kContentMargin, kContentMargin, kContentMargin);
    PageLayout()->addWidget(holder, 1);
  }
  // Rows are added in table order, which fixes the order of tabs, of groups and of rows within
  // them.
  for (const TOptionRow& row : rows) AddRow(row);
}

TTablePage::TTab& TTablePage::TabOf(const char* tab) {
  // A null tab is stored under the empty name.
  const std::string name = tab != nullptr ? tab : "";
  auto found = tab_map_.find(name);
  if (found != tab_map_.end()) return found->second;
  TTab& made = tab_map_[name];
  if (tabs_ != nullptr) {
    made.page = new QWidget(tabs_);
    made.layout = new QVBoxLayout(made.page);
    tabs_->addTab(made.page, QString::fromUtf8(tab != nullptr ? tab : ""));
  } else {
    // Untabbed: every tab name shares the single column and its holder widget.
    made.page = single_->parentWidget();
    made.layout = single_;
  }
  return made;
}

QFormLayout* TTablePage::Form(const char* tab, const char* group) {
  TTab& t = TabOf(tab);
  const std::string name = group != nullptr ? group : "";
  // Consecutive rows of one group, or consecutive ungrouped rows, reuse the same form.
  if (t.form != nullptr && t.current_group == name) return t.form;
  if (group != nullptr) {
    auto found = t.groups.find(name);
    // A named group seen before gets its form back, even after other groups came between.
    if (found != t.groups.end()) return found->second.second;
  }
  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  if (group != nullptr) {
    auto* box = new QGroupBox(QString::fromUtf8(group), t.page);
    box->setLayout(form);
    t.layout->addWidget(box);
    t.groups[name] = {box, form};
  } else {
    // An ungrouped row after a group starts a new bare form below that group, not back in an
    // earlier bare form.
    t.layout->addLayout(form);
  }
  t.form = form;
  t.current_group = name;
  return form;
}

QGroupBox* TTablePage::Group(const char* tab, const char* group) const {
  auto t = tab_map_.find(tab != nullptr ? tab : "");
  if (t == tab_map_.end()) return nullptr;
  // Null when the tab or group was never created through Form.
  auto g = t->second.groups.find(group);
  return g == t->second.groups.end() ? nullptr : g->second.first;
}

QLineEdit* TTablePage::NewNumberEdit(QWidget* parent, const QString& caption) {
  auto* edit = new QLineEdit(parent);
  // Digits only: Backspace and Tab still work, and pasted text with anything else is refused.
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  edit->setMaximumWidth(120);
  // Kept for Validate, together with the caption its error message names.
  number_edits_.push_back({edit, caption});
  return edit;
}

void TTablePage::AddRow(const TOptionRow& row) {
  QFormLayout* form = Form(row.tab, row.group);
  // The form's widget, a group box or the tab, owns the controls; the page itself does when there
  // is none.
  QWidget* parent = form->parentWidget() != nullptr ? form->parentWidget() : this;
  const QString caption = row.caption != nullptr ? QString::fromUtf8(row.caption) : QString();
  auto add_labelled = [&](QWidget* control) {
    // Rows under a check, or without a caption, get an empty label and no labels_ entry, so
    // EnableRow greys only their control.
    if (row.note == TRowNote::kUnderCheck || row.caption == nullptr) {
      form->addRow(QString(), control);
      return;
    }
    auto* label = new QLabel(caption, parent);
    label->setBuddy(control);
    form->addRow(label, control);
    labels_[row.key] = label;
  };
  // Clicking a check reruns UpdateEnabled, so the rows it governs follow at once.
  auto on_click = [this] { UpdateEnabled(); };
  QWidget* control = nullptr;
  switch (row.kind) {
    case TRowKind::kText: {
      auto* edit = new QLineEdit(parent);
      BindEdit(edit, TLinkKind::Text, row.section, row.key, std::string(row.text),
               row.note == TRowNote::kHost ? TLinkConverter(HostConverter) : TLinkConverter());
      control = edit;
      break;
    }
    case TRowKind::kNumber: {
      QLineEdit* edit =
          NewNumberEdit(parent, PlainCaption(row.caption != nullptr ? row.caption : row.key));
      BindEdit(edit, TLinkKind::Integer, row.section, row.key, row.number);
      control = edit;
      break;
    }
    case TRowKind::kPassword: {
      auto* edit = new QLineEdit(parent);
      edit->setEchoMode(QLineEdit::Password);
      const auto encoding = row.note == TRowNote::kProxyPassword ? TPasswordEncoding::kProxy
                                                                 : TPasswordEncoding::kStored;
      // Passwords are not bound like the other edits; this extra loads and stores them, and proxy
      // passwords use their own encoding.
      AddExtra(
          std::make_unique<TPasswordExtra>(edit, TPasswordOption(row.section, row.key, encoding)));
      control = edit;
      break;
    }
    case TRowKind::kCheck: {
      auto* check = new QCheckBox(caption, parent);
      // A check carries its own caption and fills the whole form row, so it skips add_labelled.
      BindCheck(check, TLinkKind::Check, row.section, row.key, row.number != 0, on_click);
      form->addRow(check);
      controls_[row.key] = check;
      return;
    }
    case TRowKind::kCombo: {
      auto* combo = new QComboBox(parent);
      combo->addItems(Items(row.text));
      BindCombo(combo, row.section, row.key, row.number);
      control = combo;
      break;
    }
    case TRowKind::kRadioGroup: {
      auto* box = new QGroupBox(caption, parent);
      auto* layout = new QVBoxLayout(box);
      auto* group = new QButtonGroup(box);
      for (const QString& item : Items(row.text)) {
        auto* button = new QRadioButton(item, box);
        group->addButton(button);
        layout->addWidget(button);
      }
      BindRadioGroup(group, row.section, row.key, row.number);
      form->addRow(box);
      // The radio group is recorded under its box, which IsChecked does not treat as a button.
      controls_[row.key] = box;
      return;
    }
  }
  add_labelled(control);
  // A later row with the same key replaces the earlier control in this lookup.
  controls_[row.key] = control;
}

void TTablePage::FinishLayout() {
  // A stretch after every tab's content keeps the rows packed at the top. Rows added after this
  // call would land below the stretch.
  for (auto& [name, tab] : tab_map_) tab.layout->addStretch(1);
}

QWidget* TTablePage::Control(std::string_view key) const {
  auto found = controls_.find(key);
  return found == controls_.end() ? nullptr : found->second;
}

QLabel* TTablePage::Label(std::string_view key) const {
  auto found = labels_.find(key);
  return found == labels_.end() ? nullptr : found->second;
}

QLineEdit* TTablePage::PasswordEdit(std::string_view key) const {
  return qobject_cast<QLineEdit*>(Control(key));
}

void TTablePage::AddExtra(std::unique_ptr<TExtraValue> extra) {
  extras_.push_back(std::move(extra));
}

void TTablePage::EnableRow(std::string_view key, bool enabled) {
  // Unknown keys are ignored, and so are rows without a label.
  if (QWidget* control = Control(key)) control->setEnabled(enabled);
  if (QLabel* label = Label(key)) label->setEnabled(enabled);
}

bool TTablePage::IsChecked(std::string_view key) const {
  auto* button = qobject_cast<QAbstractButton*>(Control(key));
  // False for unknown keys and for controls that are not buttons.
  return button != nullptr && button->isChecked();
}

void TTablePage::SetObject(TRefObject* object) {
  // Loading phase: while the base page reads the object, SyncExtra loads every extra.
  phase_ = TPhase::kLoading;
  TQtOptionsPage::SetObject(object);
  phase_ = TPhase::kIdle;
  // Enabling is recomputed only once all values, the extras included, are in.
  UpdateEnabled();
}

void TTablePage::SyncExtra() {
  if (Options() == nullptr) return;
  if (phase_ == TPhase::kLoading) {
    for (auto& extra : extras_) extra->Load(*Options());
  } else if (phase_ == TPhase::kStoring) {
    for (auto& extra : extras_) {
      // A failed store marks the result, but the remaining extras are still stored.
      if (!extra->Store(*Options())) extras_stored_ = false;
    }
  }
}

bool TTablePage::ExtraModified() {
  return std::any_of(extras_.begin(), extras_.end(), [](const auto& e) { return e->Changed(); });
}

bool TTablePage::IsModified() {
  return TQtOptionsPage::IsModified();
}

bool TTablePage::Apply() {
  // Invalid numbers stop Apply before anything is written, and the error is shown.
  if (!Validate(true)) return false;
  phase_ = TPhase::kStoring;
  extras_stored_ = true;
  const bool stored = TQtOptionsPage::Apply();
  phase_ = TPhase::kIdle;
  // True only when the base page and every extra stored.
  return stored && extras_stored_;
}

void TTablePage::Revert() {
  TQtOptionsPage::Revert();
  for (auto& extra : extras_) extra->Revert();
  // Reverted checks can change which rows are enabled.
  UpdateEnabled();
}

bool TTablePage::Validate(bool show_errors) {
  for (const auto& [edit, caption] : number_edits_) {
    if (IsNumberText(edit->text())) continue;
    if (show_errors) {
      if (tabs_ != nullptr) {
        for (int i = 0; i < tabs_->count(); ++i) {
          // Switches to the tab holding the bad edit, so the focus and the message refer to a
          // visible field.
          if (tabs_->widget(i)->isAncestorOf(edit)) tabs_->setCurrentIndex(i);
        }
      }
      edit->setFocus();
      // Only the first invalid edit, in creation order, is reported. An empty edit captioned "Max
      // T&ries:" reads: '' is not a valid number for "Max Tries".
      Confirmations().Inform(
          ("'" + edit->text() + "' is not a valid number for \"" + caption + "\"").toStdString());
    }
    return false;
  }
  return true;
}

void TPasswordExtra::Load(TOptions& options) {
  option_.Load(options);
  // After loading, the edit shows what the option returns from Shown.
  Revert();
}

bool TPasswordExtra::Store(TOptions& options) {
  // On failure the typed text stays in the edit.
  if (!option_.Store(options, edit_->text().toStdU16String())) return false;
  // After a successful store, the edit is refreshed from the option.
  Revert();
  return true;
}

bool TPasswordExtra::Changed() const {
  return option_.Changed(edit_->text().toStdU16String());
}

void TPasswordExtra::Revert() {
  const std::u16string_view shown = option_.Shown();
  edit_->setText(QString::fromUtf16(shown.data(), static_cast<qsizetype>(shown.size())));
}

}  // namespace quillon::pages

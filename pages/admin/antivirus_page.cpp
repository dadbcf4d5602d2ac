/*
 * Builds the anti-virus settings page and the dialog that manages the list of virus checker
 * plug-ins. Most controls are bound to keys of one options section through the base page's Bind
 * calls, which load, compare and store them. The black list time-out is handled by the page
 * itself: it is shown as days plus an hh.nn.ss field and stored as a single float of days.
 * UpdateEnabling runs after construction, SetObject, Revert and each change of the enable box, the
 * attachment box or the two local action combos. The plug-ins button opens TVirusCentreDialog on
 * the list file resolved against the server folder; the dialog edits centre_ row by row and writes
 * it only on OK.
 */
#include "pages/admin/antivirus_page.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "editing/frames/confirmation.h"

namespace quillon::pages {

namespace {

// Every key this page reads or writes is under this section.
constexpr char kSection[] = "AV_Plugin";
// The check box that enables the page, and the page's body, keep their state.
constexpr int kAlwaysEnabled = 100;
// Index of "Move to Folder" in the local action combos; only that choice enables the matching
// folder field.
constexpr int kMoveToFolder = 2;
// The time-out is stored in days, and the time field is converted with this.
constexpr double kSecondsPerDay = 86400;

// Passes the byte count explicitly, so the text is not cut at an embedded NUL.
QString Text(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Bytes(const QString& text) {
  return text.toUtf8().toStdString();
}

// At most nine digits are accepted, so any value fits an int (999999999 is below 2147483647); an
// empty field is accepted as well.
QLineEdit* NumberEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), edit));
  edit->setMaximumWidth(90);
  return edit;
}

QComboBox* Combo(QWidget* parent, const QStringList& items) {
  auto* combo = new QComboBox(parent);
  combo->addItems(items);
  combo->setMinimumContentsLength(12);
  // The combo's width follows the 12-character minimum rather than its longest item.
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  return combo;
}

// The label takes the control's parent, so the control must already have one; setBuddy makes the
// label's & key focus the control.
QLabel* Buddy(const QString& caption, QWidget* control) {
  auto* label = new QLabel(caption, control->parentWidget());
  label->setBuddy(control);
  return label;
}

}  // namespace

TVirusCentreDialog::TVirusCentreDialog(const std::string& list_file,
                                       const std::string& plugin_folder, QWidget* parent)
    : QDialog(parent), centre_(list_file), plugin_folder_(plugin_folder) {
  setWindowTitle(QStringLiteral("Virus Checking Plugins"));
  list_ = new QTreeWidget(this);
  list_->setRootIsDecorated(false);
  list_->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Version"),
                          QStringLiteral("Status"), QStringLiteral("DLL path")});
  list_->setColumnWidth(0, 150);
  list_->setColumnWidth(1, 70);
  list_->setColumnWidth(2, 60);
  list_->setColumnWidth(3, 200);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The actions added to the list below make up its right-click menu.
  list_->setContextMenuPolicy(Qt::ActionsContextMenu);
  list_->setMinimumSize(500, 220);

  add_ = new QPushButton(QStringLiteral("&Add"), this);
  configure_ = new QPushButton(QStringLiteral("&Configure"), this);
  up_ = new QPushButton(QStringLiteral("Move &Up"), this);
  down_ = new QPushButton(QStringLiteral("Move Do&wn"), this);
  delete_ = new QPushButton(QStringLiteral("&Delete"), this);
  auto* commands = new QVBoxLayout;
  for (QPushButton* button : {add_, configure_, up_, down_, delete_}) {
    // With autoDefault off, a focused command button does not become the default, so Return still
    // goes to OK.
    button->setAutoDefault(false);
    commands->addWidget(button);
  }
  commands->addStretch(1);
  connect(add_, &QPushButton::clicked, this, [this] { Add(); });
  connect(configure_, &QPushButton::clicked, this, [this] { Configure(); });
  connect(up_, &QPushButton::clicked, this, [this] { MoveUp(); });
  connect(down_, &QPushButton::clicked, this, [this] { MoveDown(); });
  connect(delete_, &QPushButton::clicked, this, [this] { Delete(); });

  auto menu_action = [this](const QString& caption, const QKeySequence& key, auto run) {
    auto* action = new QAction(caption, list_);
    action->setShortcut(key);
    // The keys act only while the list has focus, so Return and Delete elsewhere in the dialog are
    // not taken.
    action->setShortcutContext(Qt::WidgetShortcut);
    connect(action, &QAction::triggered, this, run);
    list_->addAction(action);
    return action;
  };
  configure_action_ = menu_action(QStringLiteral("&Configure"), QKeySequence(Qt::Key_Return),
                                  [this] { Configure(); });
  delete_action_ =
      menu_action(QStringLiteral("&Delete"), QKeySequence(Qt::Key_Delete), [this] { Delete(); });
  up_action_ = menu_action(QStringLiteral("Move &up"), QKeySequence(Qt::CTRL | Qt::Key_Up),
                           [this] { MoveUp(); });
  down_action_ = menu_action(QStringLiteral("Move d&own"), QKeySequence(Qt::CTRL | Qt::Key_Down),
                             [this] { MoveDown(); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { Configure(); });
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&OK"));
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* top = new QHBoxLayout;
  top->addWidget(list_, 1);
  top->addLayout(commands);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addWidget(buttons);
  // The dialog's size is fixed at its size hint, so it cannot be resized.
  setFixedSize(sizeHint());
  // The first plug-in is selected when there is one; -1 selects nothing.
  Fill(centre_.Count() > 0 ? 0 : -1);
}

// The current item counts only while it is also selected; otherwise -1 is returned, and centre_'s
// Can checks receive it as it is.
int TVirusCentreDialog::Selected() const {
  QTreeWidgetItem* item = list_->currentItem();
  return item != nullptr && item->isSelected() ? list_->indexOfTopLevelItem(item) : -1;
}

// Rebuilds every row from centre_, so the list always shows its current order and texts.
void TVirusCentreDialog::Fill(int select) {
  list_->clear();
  for (int row = 0; row < centre_.Count(); ++row) {
    const TCheckerRow text = centre_.Row(row);
    new QTreeWidgetItem(list_,
                        {Text(text.name), Text(text.version), Text(text.status), Text(text.path)});
  }
  // A row out of range, such as -1, leaves nothing selected.
  if (select >= 0 && select < centre_.Count()) {
    list_->setCurrentItem(list_->topLevelItem(select));
    list_->topLevelItem(select)->setSelected(true);
  }
  UpdateButtons();
}

void TVirusCentreDialog::UpdateButtons() {
  const int row = Selected();
  configure_->setEnabled(centre_.CanConfigure(row));
  up_->setEnabled(centre_.CanMoveUp(row));
  down_->setEnabled(centre_.CanMoveDown(row));
  delete_->setEnabled(centre_.CanDelete(row));
  // The menu actions follow their buttons, so keys and menu allow exactly what the buttons allow.
  configure_action_->setEnabled(configure_->isEnabled());
  up_action_->setEnabled(up_->isEnabled());
  down_action_->setEnabled(down_->isEnabled());
  delete_action_->setEnabled(delete_->isEnabled());
}

void TVirusCentreDialog::Add() {
  QString path;
  // When picker_ is set it supplies the path and no file dialog opens.
  if (picker_) {
    path = picker_();
  } else {
    QFileDialog dialog(this, QStringLiteral("Add Anti-Virus Plug-in"), Text(plugin_folder_),
                       QStringLiteral("Anti-virus plug-ins (*.qav)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("qav"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      path = dialog.selectedFiles().front();
  }
  // An empty path, as from a cancelled dialog, leaves the list unchanged.
  if (path.isEmpty()) return;
  const std::string error = centre_.Add(Bytes(path));
  // A non-empty text from centre_.Add is shown as the reason and nothing is refilled.
  if (!error.empty()) {
    Confirmations().Inform(error);
    return;
  }
  // After a successful add the last row is selected.
  Fill(centre_.Count() - 1);
}

void TVirusCentreDialog::Configure() {
  const int row = Selected();
  // Double click and the Return action also reach here, so the row is checked again.
  if (!centre_.CanConfigure(row)) return;
  centre_.Configure(row);
  Fill(row);
}

// centre_ returns the row to select after the move, and Fill selects it.
void TVirusCentreDialog::MoveUp() {
  Fill(centre_.MoveUp(Selected()));
}

void TVirusCentreDialog::MoveDown() {
  Fill(centre_.MoveDown(Selected()));
}

void TVirusCentreDialog::Delete() {
  const int row = Selected();
  if (!centre_.CanDelete(row)) return;
  // A refused question leaves the plug-in in the list.
  if (!Confirmations().Confirm(centre_.DeleteQuestion(row))) return;
  Fill(centre_.Delete(row));
}

// If the list file cannot be written, the dialog stays open after a message naming the file.
void TVirusCentreDialog::accept() {
  if (!centre_.Accept()) {
    Confirmations().Inform("Cannot write the file " + centre_.ListFile());
    return;
  }
  QDialog::accept();
}

TAntivirusPage::TAntivirusPage(TRefHolder<TOptions> options, std::string server_folder,
                               QWidget* parent)
    : TQtOptionsPage(std::move(options), parent), server_folder_(std::move(server_folder)) {
  body_ = new QWidget(this);
  // The tag keeps the body out of the enabling in UpdateEnabling, as it does for the enable box
  // below.
  SetWidgetTag(body_, kAlwaysEnabled);
  auto* layout = new QVBoxLayout(body_);

  enabled_ = new QCheckBox(QStringLiteral("Antivirus &Enabled"), body_);
  SetWidgetTag(enabled_, kAlwaysEnabled);
  layout->addWidget(enabled_);
  auto* file_row = new QHBoxLayout;
  ini_file_ = new QLineEdit(body_);
  plugins_ = new QPushButton(QStringLiteral("&Plugins Settings..."), body_);
  file_row->addWidget(Buddy(QStringLiteral("INI-&File:"), ini_file_));
  file_row->addWidget(ini_file_, 1);
  file_row->addWidget(plugins_);
  layout->addLayout(file_row);
  connect(plugins_, &QPushButton::clicked, this, [this] { OpenPluginSettings(); });
  // Without a server folder the plug-in list cannot be reached, and the tooltip says so.
  if (server_folder_.empty()) plugins_->setToolTip(QStringLiteral("Only on the server's computer"));

  // Item order matters: UpdateEnabling reads index kMoveToFolder of the local lists.
  const QStringList receiving = {QStringLiteral("Break Connection"),
                                 QStringLiteral("Discard Message")};
  const QStringList local = {QStringLiteral("Leave Intact"), QStringLiteral("Don't Deliver"),
                             QStringLiteral("Move to Folder")};
  const QStringList remote = {QStringLiteral("Leave Intact"), QStringLiteral("Don't Deliver")};

  auto* receive_box = new QGroupBox(QStringLiteral("Message Receiving"), body_);
  auto* receive = new QFormLayout(receive_box);
  auto* sus_receive =
      Combo(receive_box, receiving + QStringList{QStringLiteral("Mark Message as Suspicious")});
  auto* inf_receive =
      Combo(receive_box, receiving + QStringList{QStringLiteral("Mark Message as Infected")});
  receive->addRow(Buddy(QStringLiteral("&Suspicious Messages:"), sus_receive), sus_receive);
  receive->addRow(Buddy(QStringLiteral("&Infected Messages:"), inf_receive), inf_receive);

  auto* local_box = new QGroupBox(QStringLiteral("Local Delivering"), body_);
  auto* local_form = new QFormLayout(local_box);
  sus_local_ = Combo(local_box, local);
  sus_folder_ = new QLineEdit(local_box);
  inf_local_ = Combo(local_box, local);
  inf_folder_ = new QLineEdit(local_box);
  sus_folder_label_ = Buddy(QStringLiteral("Folder for Suspicious:"), sus_folder_);
  inf_folder_label_ = Buddy(QStringLiteral("Folder for Infected:"), inf_folder_);
  local_form->addRow(Buddy(QStringLiteral("Marked as Sus&picious:"), sus_local_), sus_local_);
  local_form->addRow(sus_folder_label_, sus_folder_);
  local_form->addRow(Buddy(QStringLiteral("Marked as I&nfected:"), inf_local_), inf_local_);
  local_form->addRow(inf_folder_label_, inf_folder_);

  auto* remote_box = new QGroupBox(QStringLiteral("Remote Delivering"), body_);
  auto* remote_form = new QFormLayout(remote_box);
  auto* sus_remote = Combo(remote_box, remote);
  auto* inf_remote = Combo(remote_box, remote);
  remote_form->addRow(Buddy(QStringLiteral("Marked as Suspicious:"), sus_remote), sus_remote);
  remote_form->addRow(Buddy(QStringLiteral("Marked as Infected:"), inf_remote), inf_remote);

  auto* black_box = new QGroupBox(QStringLiteral("Temporal Black List"), body_);
  auto* black = new QFormLayout(black_box);
  auto* test_ip = new QCheckBox(QStringLiteral("Test &IP address"), black_box);
  auto* max_sends = NumberEdit(black_box);
  black->addRow(test_ip);
  black->addRow(Buddy(QStringLiteral("&Max Virus Send Allowed:"), max_sends), max_sends);
  auto* timeout_box = new QGroupBox(QStringLiteral("Timeout"), black_box);
  auto* timeout = new QFormLayout(timeout_box);
  timeout_days_ = NumberEdit(timeout_box);
  timeout_time_ = new QLineEdit(timeout_box);
  // Two digits, a dot, two digits, a dot and two digits, with blanks shown as spaces;
  // CollectTimeout trims those spaces.
  timeout_time_->setInputMask(QStringLiteral("00\\.00\\.00; "));
  timeout_time_->setMaximumWidth(90);
  timeout_time_->setToolTip(QStringLiteral("hh.nn.ss"));
  timeout->addRow(Buddy(QStringLiteral("&Days:"), timeout_days_), timeout_days_);
  timeout->addRow(Buddy(QStringLiteral("&Time:"), timeout_time_), timeout_time_);
  black->addRow(timeout_box);

  auto* attach_box = new QGroupBox(QStringLiteral("Attachments Test"), body_);
  auto* attach = new QFormLayout(attach_box);
  att_test_ = new QCheckBox(QStringLiteral("Test after receiving (&bytes)"), attach_box);
  att_size_ = NumberEdit(attach_box);
  att_size_->setMinimumWidth(70);
  auto* att_row = new QHBoxLayout;
  att_row->addWidget(att_test_);
  att_row->addWidget(att_size_);
  att_row->addStretch(1);
  attach->addRow(att_row);
  auto* treat_suspicious = new QLineEdit(attach_box);
  auto* treat_infected = new QLineEdit(attach_box);
  treat_suspicious->setMinimumWidth(110);
  treat_infected->setMinimumWidth(110);
  treat_suspicious->setToolTip(QStringLiteral("File name masks separated by \";\""));
  treat_infected->setToolTip(treat_suspicious->toolTip());
  attach->addRow(Buddy(QStringLiteral("Treat As Suspicious:"), treat_suspicious), treat_suspicious);
  attach->addRow(Buddy(QStringLiteral("Treat As Infected:"), treat_infected), treat_infected);

  auto* columns = new QGridLayout;
  columns->addWidget(receive_box, 0, 0);
  columns->addWidget(local_box, 1, 0);
  columns->addWidget(remote_box, 2, 0);
  // The black list box spans rows 0 and 1 of the second column.
  columns->addWidget(black_box, 0, 1, 2, 1);
  columns->addWidget(attach_box, 2, 1);
  columns->setColumnStretch(0, 1);
  layout->addLayout(columns);
  layout->addStretch(1);
  PageLayout()->addWidget(body_, 1);

  // The callback reruns UpdateEnabling whenever the box changes.
  BindCheck(enabled_, TLinkKind::Check, kSection, "AV_Enabled", false,
            [this] { UpdateEnabling(); });
  // The default path uses backslashes and a leading ".\"; ListFilePath turns it into a path under
  // the server folder.
  BindEdit(ini_file_, TLinkKind::Text, kSection, "AV_IniFile",
           std::string(".\\Plugins\\AV\\AVPlugin.ini"));
  BindCombo(sus_receive, kSection, "AV_OnSuspiciousAction", 2);
  BindCombo(inf_receive, kSection, "AV_OnInfectedAction", 2);
  BindCombo(sus_local_, kSection, "AV_SusMarkLocalAction", 2);
  BindEdit(sus_folder_, TLinkKind::Text, kSection, "AV_SusMarkFolder",
           std::string("INBOX/Suspicious"));
  BindCombo(inf_local_, kSection, "AV_InfMarkLocalAction", 2);
  BindEdit(inf_folder_, TLinkKind::Text, kSection, "AV_InfMarkFolder",
           std::string("INBOX/Infected"));
  BindCombo(sus_remote, kSection, "AV_SusMarkRemoteAction", 0);
  BindCombo(inf_remote, kSection, "AV_InfMarkRemoteAction", 0);
  BindCheck(test_ip, TLinkKind::Check, kSection, "AV_BlackListIPAddr", false);
  BindEdit(max_sends, TLinkKind::Integer, kSection, "AV_MaxVirusSendTimes", 5);
  BindCheck(att_test_, TLinkKind::Check, kSection, "AV_AttTestBodyStart", true,
            [this] { UpdateEnabling(); });
  BindEdit(att_size_, TLinkKind::Integer, kSection, "AV_AttBodyStartSize", 1000);
  BindEdit(treat_suspicious, TLinkKind::Text, kSection, "AV_AttTreatAsSuspicious",
           std::string("*.exe"));
  BindEdit(treat_infected, TLinkKind::Text, kSection, "AV_AttTreatAsInfected",
           std::string("*.pif;*.scr"));
  // Changing either local action reruns UpdateEnabling, so the folder fields follow the Move to
  // Folder choice.
  connect(sus_local_, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabling(); });
  connect(inf_local_, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabling(); });
  // Shows the default of half a day before any object is set: 0.5 * 86400 = 43200 seconds,
  // displayed as 0 days and 12.00.00.
  ShowTimeout(0.5);
  UpdateEnabling();
}

void TAntivirusPage::UpdateEnabling() {
  const bool on = enabled_->isChecked();
  // Tagged widgets keep their state, so the enable box stays usable to turn the page back on.
  quillon::EnableUntagged(body_, kAlwaysEnabled, on);
  // These settings come after EnableUntagged and override what it set for the folder fields and
  // the attachment size.
  const bool sus = on && sus_local_->currentIndex() == kMoveToFolder;
  const bool inf = on && inf_local_->currentIndex() == kMoveToFolder;
  sus_folder_->setEnabled(sus);
  sus_folder_label_->setEnabled(sus);
  inf_folder_->setEnabled(inf);
  inf_folder_label_->setEnabled(inf);
  // The size applies only while the attachment test is checked.
  att_size_->setEnabled(on && att_test_->isChecked());
  // The checker list file is on the server's computer.
  plugins_->setEnabled(on && !server_folder_.empty());
}

// Adds the time field to the days as a fraction of a day; an empty field counts as 0. Example:
// days "1" and time "06.30.00" give 1 + (6*3600 + 30*60) / 86400 = 1 + 23400 / 86400, about
// 1.2708.
double TAntivirusPage::CollectTimeout() const {
  const QStringList parts = timeout_time_->displayText().split(QLatin1Char('.'));
  double seconds = 0;
  const int weights[] = {3600, 60, 1};
  for (int i = 0; i < 3 && i < parts.size(); ++i) {
    const QString field = parts[i].trimmed();
    bool ok = true;
    const int value = field.isEmpty() ? 0 : field.toInt(&ok);
    // A field that does not parse drops the whole time part, not only that field.
    if (!ok) return timeout_days_->text().toDouble();
    seconds += value * weights[i];
  }
  return timeout_days_->text().toDouble() + seconds / kSecondsPerDay;
}

void TAntivirusPage::ShowTimeout(double days) {
  // Shown to the nearest second.
  const auto seconds =
      static_cast<int64_t>(std::llround(std::clamp(days, 0.0, 1e8) * kSecondsPerDay));
  // Clamping to 0 through 1e8 days keeps the seconds well inside int64. Example: 1.2708333 days
  // rounds to 109800 s, giving 1 day and a rest of 23400 s, which shows as 06.30.00.
  const int64_t rest = seconds % 86400;
  timeout_days_->setText(QString::number(seconds / 86400));
  timeout_time_->setText(QStringLiteral("%1.%2.%3")
                             .arg(rest / 3600, 2, 10, QLatin1Char('0'))
                             .arg(rest / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(rest % 60, 2, 10, QLatin1Char('0')));
  // The baseline is read back from the controls rather than copied from days, so IsModified and
  // Apply compare values of the same precision.
  timeout_shown_ = CollectTimeout();
}

// Without options nothing is shown; a missing key reads as 0.5.
void TAntivirusPage::LoadTimeout() {
  if (Options() == nullptr) return;
  TReadOperation read(*Options());
  ShowTimeout(Options()->ReadFloat(kSection, "AV_BlackListTimeout", 0.5));
}

// The time-out and the enabling are redone after the base class has taken the new object.
void TAntivirusPage::SetObject(TRefObject* object) {
  TQtOptionsPage::SetObject(object);
  LoadTimeout();
  UpdateEnabling();
}

bool TAntivirusPage::IsModified() {
  // The time-out counts as changed when the controls show another value than they did after
  // load or apply; a stored value between two whole seconds is not changed by showing it.
  return TQtOptionsPage::IsModified() || CollectTimeout() != timeout_shown_;
}

// The bound controls go through the base class first; the time-out is written only when it differs
// from the baseline.
bool TAntivirusPage::Apply() {
  bool stored = TQtOptionsPage::Apply();
  const double timeout = CollectTimeout();
  if (Options() != nullptr && timeout != timeout_shown_) {
    TWriteOperation write(*Options());
    if (Options()->WriteFloat(kSection, "AV_BlackListTimeout", timeout)) {
      timeout_shown_ = timeout;
    } else {
      // A failed write keeps the old baseline, so the page stays modified and Apply returns false.
      stored = false;
    }
  }
  return stored;
}

void TAntivirusPage::Revert() {
  TQtOptionsPage::Revert();
  LoadTimeout();
  UpdateEnabling();
}

// Example: ".\Plugins\AV\AVPlugin.ini" becomes "./Plugins/AV/AVPlugin.ini", then
// "Plugins/AV/AVPlugin.ini", and is joined to the server folder and normalized.
std::string TAntivirusPage::ListFilePath() const {
  std::string path = Bytes(ini_file_->text().trimmed());
  std::replace(path.begin(), path.end(), '\\', '/');
  // Only one leading "./" is removed.
  if (path.rfind("./", 0) == 0) path.erase(0, 2);
  if (path.empty() || path.front() == '/') return path;
  // A path that is empty or starts with "/" was returned as it is above; every other path is taken
  // relative to the server folder.
  return (std::filesystem::path(server_folder_) / path).lexically_normal().string();
}

// Without a server folder nothing opens; the plug-in folder under it is where the add dialog
// starts.
void TAntivirusPage::OpenPluginSettings() {
  if (server_folder_.empty()) return;
  TVirusCentreDialog dialog(
      ListFilePath(), (std::filesystem::path(server_folder_) / "Plugins" / "AV").string(), this);
  // When before_dialog is set, it gets the dialog before the dialog runs modally; exec's result is
  // not used, because the dialog writes its list itself on OK.
  if (before_dialog) before_dialog(dialog);
  dialog.exec();
}

}  // namespace quillon::pages

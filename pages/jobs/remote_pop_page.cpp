/*
 * Builds the remote POP details panel and the list page that owns it. SetObject copies each job of
 * the set into a grid row under the TRemotePopKey keys. LoadControls copies the selected row's
 * work copy into the widgets, and StoreControls writes them back. SaveItem sends a row to the
 * server through SaveRecord as one block of fields. The server, user name, forward-to and copy-to
 * values are kept in a row twice: wide for display and ASCII for the server. The flags integer
 * packs the check boxes by bit, the leave-on-server choice, and the connection type at bit 10.
 */
#include "pages/jobs/remote_pop_page.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <string>

#include "editing/containers/name_coding.h"
#include "editing/frames/confirmation.h"
#include "foundation/stream.h"
#include "model/remote_pop.h"
#include "pages/jobs/password_field.h"
#include "platform/codepage.h"

namespace quillon::pages {

namespace {

QLineEdit* NamedEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

// Accepts digits only, and also no digits at all, so an empty edit passes the validator; toInt on
// that empty text later stores 0. The width fits about ten digits.
QLineEdit* NumberEdit(QWidget* parent, const char* name) {
  QLineEdit* edit = NamedEdit(parent, name);
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
  return edit;
}

QCheckBox* NamedBox(QWidget* parent, const char* name, const char* caption) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

// A check box with its number edit on one line.
QHBoxLayout* LimitRow(QCheckBox* box, QLineEdit* edit) {
  auto* row = new QHBoxLayout;
  row->addWidget(box);
  row->addStretch(1);
  row->addWidget(edit);
  return row;
}

// The connection combo index sits in two bits of the flags starting here; for example, SSL/TLS
// (index 2) is stored as 2 << 10 = 2048. kPanelBits (bits 0 to 11) covers those two bits as well
// as the check boxes and the leave bit.
constexpr int kConnectionShift = 10;
// Bits 0 to 11 belong to the panel; the rest keep their loaded value.
constexpr uint32_t kPanelBits = 0xFFFu;

// Pairs a flag bit with the member pointer of its check box, so the constructor, LoadControls and
// StoreControls can each walk one table instead of naming every box.
struct FlagBox {
  int bit;
  QCheckBox* TRPopDetailsEdFrame::*box;
};
// The leave-on-server bit is not in this table, because its two radio buttons are read and written
// separately.
constexpr FlagBox kFlagBoxes[] = {
    {TRemotePop::kParseReceived, &TRPopDetailsEdFrame::parse_received_box},
    {TRemotePop::kParseFields, &TRPopDetailsEdFrame::parse_fields_box},
    {TRemotePop::kKeepForDays, &TRPopDetailsEdFrame::days_box},
    {TRemotePop::kDeleteBeyondCount, &TRPopDetailsEdFrame::count_box},
    {TRemotePop::kDeleteBeyondMailboxSize, &TRPopDetailsEdFrame::mailbox_box},
    {TRemotePop::kSkipLarger, &TRPopDetailsEdFrame::skip_box},
    {TRemotePop::kDeleteLarger, &TRPopDetailsEdFrame::delete_box},
    {TRemotePop::kSmallFirst, &TRPopDetailsEdFrame::small_first_box},
    {TRemotePop::kDropDuplicates, &TRPopDetailsEdFrame::dedupe_box},
};

// Ties a number edit to the row key it loads from and stores to.
struct LimitEdit {
  int32_t key;
  QLineEdit* TRPopDetailsEdFrame::*edit;
};
constexpr LimitEdit kLimitEdits[] = {
    {kPopKeepDays, &TRPopDetailsEdFrame::days_edit},
    {kPopCountLimit, &TRPopDetailsEdFrame::count_edit},
    {kPopMailboxLimit, &TRPopDetailsEdFrame::mailbox_edit},
    {kPopSkipLarger, &TRPopDetailsEdFrame::skip_edit},
    {kPopDeleteLarger, &TRPopDetailsEdFrame::delete_edit},
};

// The memo shows one copy-to address per line; the server keeps them in one list.
std::u16string ListToLines(std::u16string list) {
  // Only the exact separator ", " becomes a line break; for example, "a@x, b@y" shows as two
  // lines, while a list joined by a bare comma stays on one line.
  QString text = QString::fromStdU16String(list);
  text.replace(QStringLiteral(", "), QStringLiteral("\n"));
  return text.toStdU16String();
}

// Trims each line and drops blank ones, so empty lines or a trailing newline add no empty entries;
// for example, " a@x \n\nb@y\n" gives "a@x, b@y".
std::u16string LinesToList(const QString& lines) {
  QStringList addresses;
  for (const QString& line : lines.split(QLatin1Char('\n'))) {
    const QString address = line.trimmed();
    if (!address.isEmpty()) addresses.append(address);
  }
  return addresses.join(QStringLiteral(", ")).toStdU16String();
}

}  // namespace

// Lays out four tabs: Properties, Schedules (the inherited chooser), Options and CC. tabs, chooser
// and run_now_button are not declared in this class; they come from TJobPanel.
TRPopDetailsEdFrame::TRPopDetailsEdFrame(TDrivers& drivers, QWidget* parent)
    : TJobPanel(drivers, parent) {
  setObjectName(QStringLiteral("TRPopDetailsEdFrame"));

  // Properties.
  auto* properties = new QWidget(tabs);
  auto* form = new QFormLayout(properties);
  name_edit = NamedEdit(properties, "edName");
  clear_uid_button = new QPushButton(QStringLiteral("Clear UID Stor&e"), properties);
  clear_uid_button->setObjectName(QStringLiteral("btClearUidStore"));
  auto* name_row = new QHBoxLayout;
  name_row->addWidget(name_edit, 1);
  name_row->addWidget(run_now_button);
  name_row->addWidget(clear_uid_button);
  // A row holding a layout gets no buddy from the form: its label names the edit itself.
  auto* name_label = new QLabel(QStringLiteral("&Name:"), properties);
  name_label->setBuddy(name_edit);
  form->addRow(name_label, name_row);
  server_edit = NamedEdit(properties, "edServer");
  form->addRow(QStringLiteral("&Server:"), server_edit);
  connection_combo = new QComboBox(properties);
  connection_combo->setObjectName(QStringLiteral("cobConnType"));
  connection_combo->addItems({QStringLiteral("Regular"),
                              QStringLiteral("Secure to regular port (STARTTLS)"),
                              QStringLiteral("Secure to dedicated port (SSL/TLS)")});
  form->addRow(QStringLiteral("&Connection Type:"), connection_combo);
  port_edit = NumberEdit(properties, "edPort");
  form->addRow(QStringLiteral("&Port:"), port_edit);
  auth_combo = new QComboBox(properties);
  auth_combo->setObjectName(QStringLiteral("cobAuthType"));
  // The combo index is the stored authentication method number, so the order of kAuthCaptions must
  // match those numbers; LoadControls and StoreControls move the index straight to and from
  // kPopAuthMethod.
  for (const char* caption : kAuthCaptions) auth_combo->addItem(QString::fromLatin1(caption));
  form->addRow(QStringLiteral("&Authorization Type:"), auth_combo);
  user_edit = NamedEdit(properties, "edUserName");
  form->addRow(QStringLiteral("&User Name:"), user_edit);
  password_edit = NamedEdit(properties, "edUserPass");
  PreparePasswordEdit(password_edit);
  form->addRow(QStringLiteral("Pass&word:"), password_edit);
  auto* mode = new QGroupBox(QStringLiteral("Mode"), properties);
  mode->setObjectName(QStringLiteral("rgMode"));
  auto* mode_layout = new QHBoxLayout(mode);
  account_button = new QRadioButton(QStringLiteral("Re&mote Account"), mode);
  domain_button = new QRadioButton(QStringLiteral("&Domain POP"), mode);
  // Each button's id is its mode value, but StoreControls reads domain_button's checked state
  // rather than the group's id.
  auto* modes = new QButtonGroup(this);
  modes->addButton(account_button, TRemotePop::kRemoteAccount);
  modes->addButton(domain_button, TRemotePop::kDomainPop);
  mode_layout->addWidget(account_button);
  mode_layout->addWidget(domain_button);
  mode_layout->addStretch(1);
  form->addRow(mode);
  forward_edit = NamedEdit(properties, "edForwardTo");
  form->addRow(QStringLiteral("&Forward To:"), forward_edit);

  // Options.
  auto* options = new QWidget(tabs);
  auto* options_layout = new QVBoxLayout(options);
  auto* domain_pop = new QGroupBox(QStringLiteral("Domain POP"), options);
  auto* domain_layout = new QGridLayout(domain_pop);
  parse_received_box = NamedBox(domain_pop, "cbParseReceived", "Parse \"&Received:\" field");
  parse_fields_box = NamedBox(domain_pop, "cbParseFields", "Parse &Header Fields");
  parse_fields_edit = NamedEdit(domain_pop, "edParseFields");
  domain_layout->addWidget(parse_received_box, 0, 0, 1, 2);
  domain_layout->addWidget(parse_fields_box, 1, 0);
  domain_layout->addWidget(parse_fields_edit, 1, 1);
  options_layout->addWidget(domain_pop);

  auto* management = new QGroupBox(QStringLiteral("Message management"), options);
  auto* management_layout = new QVBoxLayout(management);
  dedupe_box = NamedBox(management, "cbDedupeMessages",
                        "D&edupe collected messages using \"Message-ID\" field");
  management_layout->addWidget(dedupe_box);
  leave_button = new QRadioButton(QStringLiteral("Leave messages &on server"), management);
  leave_button->setObjectName(QStringLiteral("rbLeaveMsgOnServer"));
  delete_from_server_button =
      new QRadioButton(QStringLiteral("Delete recei&ved messages from server"), management);
  delete_from_server_button->setObjectName(QStringLiteral("rbDeleteMsgFromServer"));
  // Groups the two keeping choices so that checking one unchecks the other.
  auto* keeping = new QButtonGroup(this);
  keeping->addButton(leave_button);
  keeping->addButton(delete_from_server_button);
  management_layout->addWidget(leave_button);
  auto* limits = new QVBoxLayout;
  // Indents the three limits under "Leave messages on server", the only case in which
  // UpdateEnabling enables them.
  limits->setContentsMargins(20, 0, 0, 0);
  days_box = NamedBox(management, "cbDaysLimit", "Keep messages on server for (&days)");
  days_edit = NumberEdit(management, "edDaysLimit");
  count_box = NamedBox(management, "cbCountLimit", "Delete messages if more then (&messages)");
  count_edit = NumberEdit(management, "edCountLimit");
  mailbox_box = NamedBox(management, "cbMBoxSizeLimit", "Delete if total size more then (&KB)");
  mailbox_edit = NumberEdit(management, "edMBoxSizeLimit");
  limits->addLayout(LimitRow(days_box, days_edit));
  limits->addLayout(LimitRow(count_box, count_edit));
  limits->addLayout(LimitRow(mailbox_box, mailbox_edit));
  management_layout->addLayout(limits);
  management_layout->addWidget(delete_from_server_button);
  small_first_box = NamedBox(management, "cbDownloadSmallMsgFirst",
                             "Download according to size (small messages &first)");
  management_layout->addWidget(small_first_box);
  skip_box = NamedBox(management, "cbSkipMsgLargerThen", "Skip messages lar&ger then (KB)");
  skip_edit = NumberEdit(management, "edSkipMsgLargerThen");
  delete_box = NamedBox(management, "cbDeleteMsgLargerThen", "Delete messages larger then (K&B)");
  delete_edit = NumberEdit(management, "edDeleteMsgLargerThen");
  management_layout->addLayout(LimitRow(skip_box, skip_edit));
  management_layout->addLayout(LimitRow(delete_box, delete_edit));
  options_layout->addWidget(management);
  options_layout->addStretch(1);

  // CC: one address per line.
  copy_to_memo = new QPlainTextEdit(tabs);
  copy_to_memo->setObjectName(QStringLiteral("meCC"));
  copy_to_memo->setTabChangesFocus(true);

  tabs->addTab(properties, QStringLiteral("Propert&ies"));
  tabs->addTab(chooser, QStringLiteral("Schedu&les"));
  tabs->addTab(options, QStringLiteral("Op&tions"));
  tabs->addTab(copy_to_memo, QStringLiteral("CC"));

  // The properties in the order they are shown; the tab bar and the other tabs follow.
  QWidget* order[] = {name_edit,        run_now_button, clear_uid_button, server_edit,
                      connection_combo, port_edit,      auth_combo,       user_edit,
                      password_edit,    account_button, domain_button,    forward_edit};
  // Links each widget's focus to the one before it; starting at 1 makes every adjacent pair one
  // step of the chain.
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // The check boxes are not listed here; the flag loop below hands them to WatchChanges along with
  // their toggle handler.
  for (QWidget* w : std::initializer_list<QWidget*>{
           name_edit, server_edit, connection_combo, port_edit, auth_combo, user_edit,
           password_edit, account_button, domain_button, forward_edit, parse_fields_edit,
           leave_button, delete_from_server_button, days_edit, count_edit, mailbox_edit, skip_edit,
           delete_edit, copy_to_memo}) {
    WatchChanges(w);
  }
  for (const FlagBox& flag : kFlagBoxes) {
    WatchChanges(this->*flag.box);
    // Any toggle re-runs UpdateEnabling, so a number edit follows its box at once.
    connect(this->*flag.box, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
  }
  connect(leave_button, &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
  connect(connection_combo, &QComboBox::currentIndexChanged, this, [this] { ConnectionChosen(); });
  connect(port_edit, &QLineEdit::textChanged, this, [this] { PortEdited(); });
  connect(clear_uid_button, &QPushButton::clicked, this, [this] { ClearUidStore(); });
}

// Slot 1 is used only for SSL/TLS. Regular and STARTTLS share slot 0 because both use the ordinary
// port.
int TRPopDetailsEdFrame::PortSlot() const {
  return connection_combo->currentIndex() == TRemotePop::kSecureDedicatedPort ? 1 : 0;
}

// Shows the port remembered for the chosen connection type. For example, switching from Regular on
// 110 to SSL/TLS shows 995, unless another port was typed earlier while SSL/TLS was chosen. It is
// skipped while loading, so setting a row's connection type does not overwrite that row's port.
void TRPopDetailsEdFrame::ConnectionChosen() {
  if (loading_) return;
  port_edit->setText(QString::number(ports_[PortSlot()]));
}

// Remembers a typed port in the current slot; an empty or non-numeric text leaves the slot
// unchanged. It is skipped while loading, because setText in LoadControls also emits textChanged.
void TRPopDetailsEdFrame::PortEdited() {
  if (loading_) return;
  bool ok = false;
  const int port = port_edit->text().toInt(&ok);
  if (ok) ports_[PortSlot()] = port;
}

// The three keeping limits apply only while messages stay on the server: each box is enabled with
// the leave choice, and its edit also needs the box checked. The skip and delete edits follow
// their own boxes only.
void TRPopDetailsEdFrame::UpdateEnabling() {
  parse_fields_edit->setEnabled(parse_fields_box->isChecked());
  const bool leave = leave_button->isChecked();
  for (auto [box, edit] : {std::pair{days_box, days_edit}, std::pair{count_box, count_edit},
                           std::pair{mailbox_box, mailbox_edit}}) {
    box->setEnabled(leave);
    edit->setEnabled(leave && box->isChecked());
  }
  skip_edit->setEnabled(skip_box->isChecked());
  delete_edit->setEnabled(delete_box->isChecked());
}

// Clearing the UID store needs a job that exists on the server, so the button is enabled only for
// a stored job.
void TRPopDetailsEdFrame::EnableStoredJobButtons(bool stored) {
  TJobPanel::EnableStoredJobButtons(stored);
  clear_uid_button->setEnabled(stored);
}

// A new job starts with empty strings in both forms, port 110, remote-account mode and the first
// authentication method. Its flags set only the two parse bits, so the leave bit is clear (delete
// from server) and the connection bits give 0 (Regular). kLoadedKeyKey 0 marks the row as not
// stored.
void TRPopDetailsEdFrame::InitNew(TSepDataContainer& c) {
  for (int32_t key : {kPopName, kPopServer, kPopUserName, kPopPassword, kPopCopyTo, kPopForwardTo})
    c.SetStr(key, "");
  for (int32_t key : {kPopServer, kPopUserName, kPopCopyTo, kPopForwardTo}) c.SetWide(key, u"");
  c.SetInt(kPopPort, kPopRegularPort);
  c.SetInt(kPopMode, TRemotePop::kRemoteAccount);
  c.SetInt(kPopAuthMethod, 0);
  // As in SetObject, kPopAuthMethod holds the method both as an integer and as its name.
  c.SetStr(kPopAuthMethod, AuthName(0));
  c.SetInt(kPopFlags, 1 << TRemotePop::kParseReceived | 1 << TRemotePop::kParseFields);
  c.SetStr(kPopParsedFields, "To;Cc");
  SetScheduleNumbers(c, {});
  for (const LimitEdit& limit : kLimitEdits) c.SetInt(limit.key, 0);
  c.SetInt(kLoadedKeyKey, 0);
  ports_ = {kPopRegularPort, kPopSecurePort};
}

void TRPopDetailsEdFrame::LoadControls() {
  const TSepDataContainer& c = *WorkCopy();
  // While loading_ is set, ConnectionChosen and PortEdited do nothing, so filling the combo and
  // the port edit cannot rewrite ports_.
  loading_ = true;
  name_edit->setText(QString::fromStdU16String(platform::AnsiToWide(c.GetStr(kPopName))));
  server_edit->setText(QString::fromStdU16String(c.GetWide(kPopServer)));
  const auto flags = static_cast<uint32_t>(c.GetInt(kPopFlags));
  // Two bits give values 0 to 3. A value above kSecureDedicatedPort has no combo entry and shows
  // as index 0, Regular.
  const int connection = static_cast<int>(flags >> kConnectionShift & 3u);
  connection_combo->setCurrentIndex(connection <= TRemotePop::kSecureDedicatedPort ? connection
                                                                                   : 0);
  const int32_t port = c.GetInt(kPopPort);
  port_edit->setText(QString::number(port));
  const int32_t method = c.GetInt(kPopAuthMethod);
  // A method number outside the combo's range shows as the first method.
  auth_combo->setCurrentIndex(method >= 0 && method < kAuthMethodCount ? method : 0);
  user_edit->setText(QString::fromStdU16String(c.GetWide(kPopUserName)));
  ShowStoredPassword(password_edit, c.GetStr(kPopPassword));
  (c.GetInt(kPopMode) == TRemotePop::kDomainPop ? domain_button : account_button)->setChecked(true);
  forward_edit->setText(QString::fromStdU16String(c.GetWide(kPopForwardTo)));
  for (const FlagBox& flag : kFlagBoxes) (this->*flag.box)->setChecked(flags >> flag.bit & 1u);
  (flags >> TRemotePop::kLeaveOnServer & 1u ? leave_button : delete_from_server_button)
      ->setChecked(true);
  parse_fields_edit->setText(
      QString::fromStdU16String(platform::AnsiToWide(c.GetStr(kPopParsedFields))));
  for (const LimitEdit& limit : kLimitEdits)
    (this->*limit.edit)->setText(QString::number(c.GetInt(limit.key)));
  // One address per line in the memo.
  copy_to_memo->setPlainText(QString::fromStdU16String(ListToLines(c.GetWide(kPopCopyTo))));
  const std::vector<int32_t> schedules = ScheduleNumbers(c);
  chooser->Load(&schedules);
  // Resets both slots to the defaults, then puts the row's port in its connection's slot; for
  // example, SSL/TLS on 1995 gives {110, 1995}. This comes after the combo is set because PortSlot
  // reads it.
  ports_ = {kPopRegularPort, kPopSecurePort};
  ports_[PortSlot()] = port;
  loading_ = false;
  // Called once more after loading, because setChecked with an unchanged value emits no toggle, so
  // no handler may have run.
  UpdateEnabling();
}

void TRPopDetailsEdFrame::StoreControls() {
  TSepDataContainer& c = *WorkCopy();
  c.SetStr(kPopName, platform::WideToAnsi(name_edit->text().toStdU16String()));
  c.SetInt(kPopMode,
           domain_button->isChecked() ? TRemotePop::kDomainPop : TRemotePop::kRemoteAccount);
  const std::u16string server = server_edit->text().toStdU16String();
  c.SetWide(kPopServer, server);
  // The wide form is what the edit shows; the ASCII form from HostToAscii is what SaveItem sends
  // to the server.
  c.SetStr(kPopServer, HostToAscii(server));
  c.SetInt(kPopPort, port_edit->text().toInt());
  // A combo with no selection gives -1, which is clamped to method 0.
  const int method = std::max(auth_combo->currentIndex(), 0);
  c.SetInt(kPopAuthMethod, method);
  c.SetStr(kPopAuthMethod, AuthName(method));
  for (auto [key, edit] :
       {std::pair{kPopUserName, user_edit}, std::pair{kPopForwardTo, forward_edit}}) {
    const std::u16string address = edit->text().toStdU16String();
    c.SetWide(key, address);
    c.SetStr(key, AddressToAscii(address));
  }
  // Passes the row's current stored password, so an edit still showing the placeholder keeps it
  // unchanged.
  c.SetStr(kPopPassword, StoredPasswordFrom(password_edit, c.GetStr(kPopPassword)));
  // The schedule list is rewritten only when the chooser reports a change; otherwise the loaded
  // numbers stay as they are.
  if (chooser->Changed()) SetScheduleNumbers(c, chooser->Store());
  c.SetStr(kPopParsedFields, platform::WideToAnsi(parse_fields_edit->text().toStdU16String()));
  for (const LimitEdit& limit : kLimitEdits)
    c.SetInt(limit.key, (this->*limit.edit)->text().toInt());
  // Clears bits 0 to 11 and keeps the higher bits as loaded, then adds each checked box, the leave
  // bit and the connection index. For example, a loaded 0x2003 with nothing checked, delete chosen
  // and Regular becomes 0x2000.
  uint32_t flags = static_cast<uint32_t>(c.GetInt(kPopFlags)) & ~kPanelBits;
  for (const FlagBox& flag : kFlagBoxes) {
    if ((this->*flag.box)->isChecked()) flags |= 1u << flag.bit;
  }
  if (leave_button->isChecked()) flags |= 1u << TRemotePop::kLeaveOnServer;
  flags |= static_cast<uint32_t>(std::max(connection_combo->currentIndex(), 0)) << kConnectionShift;
  c.SetInt(kPopFlags, static_cast<int32_t>(flags));
  // Joins the memo's lines back into one ", " list, and stores an ASCII form of it beside the wide
  // one.
  const std::u16string copy_to = LinesToList(copy_to_memo->toPlainText());
  c.SetWide(kPopCopyTo, copy_to);
  c.SetStr(kPopCopyTo, AddressListToAscii(copy_to));
}

// Gathers every empty required edit into one message, one line each, then shows the Properties tab
// (index 0) and focuses the first empty edit. A stored password shows as the placeholder, which is
// not empty, so it passes.
bool TRPopDetailsEdFrame::Validate(bool show_errors) {
  // A new job nobody touched is not saved, so its empty fields are no error.
  if (IsNew() && !IsModified()) return true;
  struct Rule {
    QLineEdit* edit;
    const char* text;
  } rules[] = {{name_edit, "Name can't be empty"},
               {server_edit, "Server must be specified"},
               {user_edit, "Username must be specified"},
               {password_edit, "Password must be specified"}};
  std::string texts;
  QLineEdit* first = nullptr;
  for (const Rule& rule : rules) {
    if (!rule.edit->text().isEmpty()) continue;
    texts += std::string(rule.text) + "\n";
    if (first == nullptr) first = rule.edit;
  }
  if (first == nullptr) return true;
  if (show_errors) {
    Confirmations().Inform(texts);
    tabs->setCurrentIndex(0);
    first->setFocus(Qt::OtherFocusReason);
  }
  return false;
}

// Finds the stored job by JobNumber, so a job with number 0 or one missing from the set reports
// failure. Otherwise the report follows the result of LoadCollectedIds given an empty stream.
void TRPopDetailsEdFrame::ClearUidStore() {
  if (!Confirmations().Confirm(kClearUidQuestion)) return;
  bool cleared = false;
  if (auto* jobs = dynamic_cast<TRemotePops*>(EditedSet()); jobs != nullptr && JobNumber() != 0) {
    TRefHolder<TRemotePop> job(jobs->Find(JobNumber()));
    if (job) {
      TMemoryStream empty;
      cleared = job->LoadCollectedIds(empty);
    }
  }
  Confirmations().Inform(cleared ? kUidStoreCleared : kUidStoreNotCleared);
}

// The page takes ownership of the panel made here; the panel's Run now button runs the job with
// the given number through RunOne.
TRemotePopPage::TRemotePopPage(TPageContext& context, QWidget* parent)
    : TJobListPage(std::make_unique<TRPopDetailsEdFrame>(context.drivers), context,
                   TJobKind::kRemotePop, parent) {
  setObjectName(QStringLiteral("TRPopEdFrame"));
  Panel().OnRunNow = [this](int32_t number) { RunOne(number); };
}

void TRemotePopPage::SetupColumns() {
  TDataGrid& grid = Grid();
  AddGridColumn(grid, kPopName, u"Name", 200, std::make_unique<TStringEditor>());
  AddGridColumn(grid, kPopServer, u"Server", 200, HostNameEditor());
  AddAuthColumn(grid, kPopAuthMethod, 200);
}

// Reads every job under one read operation and adds a grid row for each, between BeginFill and
// EndFill. Each row holds the raw server and addresses plus their Unicode forms for display. Each
// is marked stored and unmodified, with its job number under kLoadedKeyKey, which SaveRecord uses
// to choose an update over an insert.
void TRemotePopPage::SetObject(TRefObject* object) {
  TJobListPage::SetObject(object);
  BeginFill();
  if (auto* jobs = dynamic_cast<TRemotePops*>(Set())) {
    TReadOperation read(*jobs);
    jobs->ForEach([&](TRemotePop& job) {
      TDataItem& item = Grid().Add();
      item.SetStr(kPopName, job.Name());
      item.SetInt(kPopMode, job.Mode());
      item.SetInt(kPopFlags, job.Flags());
      const std::string server = job.Server();
      item.SetStr(kPopServer, server);
      item.SetWide(kPopServer, HostToUnicode(server));
      item.SetInt(kPopPort, job.Port());
      item.SetInt(kPopAuthMethod, job.AuthMethod());
      item.SetStr(kPopAuthMethod, AuthName(job.AuthMethod()));
      for (auto [key, address] :
           {std::pair{kPopUserName, job.UserName()}, std::pair{kPopForwardTo, job.ForwardTo()}}) {
        item.SetStr(key, address);
        item.SetWide(key, AddressToUnicode(address));
      }
      // The password stays in the encrypted form read from the job; it is never decrypted for the
      // row.
      item.SetStr(kPopPassword, job.GetStr(TRemotePop::kPassword));
      item.SetInt(kPopKeepDays, job.KeepDays());
      item.SetInt(kPopCountLimit, job.CountLimit());
      item.SetInt(kPopMailboxLimit, job.MailboxLimitKb());
      SetScheduleNumbers(item, job.Schedules());
      const std::string copy_to = job.CopyTo();
      item.SetStr(kPopCopyTo, copy_to);
      item.SetWide(kPopCopyTo, AddressListToUnicode(copy_to));
      item.SetStr(kPopParsedFields, job.ParsedFields());
      item.SetInt(kPopSkipLarger, job.SkipLargerKb());
      item.SetInt(kPopDeleteLarger, job.DeleteLargerKb());
      item.SetInt(kLoadedKeyKey, job.Number());
      item.SetStored(true);
      item.SetModified(false);
      // Returning true moves the walk on to the next job.
      return true;
    });
  }
  EndFill();
}

// Packs the schedule numbers into bytes before the block is built, then sends the ASCII forms of
// the server and addresses together with the stored password. SaveRecord updates a stored row, or
// inserts a new one that takes its number from tag TRemotePop::kNumber.
bool TRemotePopPage::SaveItem(TDataItem& item) {
  const std::vector<uint8_t> schedules = NumberListBytes(ScheduleNumbers(item));
  return SaveRecord(item, TRemotePop::kNumber, [&](TBlockBuilder& block) {
    block.Str(TRemotePop::kName, item.GetStr(kPopName))
        .Int(TRemotePop::kMode, item.GetInt(kPopMode))
        .Int(TRemotePop::kFlags, item.GetInt(kPopFlags))
        .Str(TRemotePop::kServer, item.GetStr(kPopServer))
        .Int(TRemotePop::kPort, item.GetInt(kPopPort))
        .Int(TRemotePop::kAuthMethod, item.GetInt(kPopAuthMethod))
        .Str(TRemotePop::kUserName, item.GetStr(kPopUserName))
        .Str(TRemotePop::kPassword, item.GetStr(kPopPassword))
        .Str(TRemotePop::kForwardTo, item.GetStr(kPopForwardTo))
        .Int(TRemotePop::kKeepDays, item.GetInt(kPopKeepDays))
        .Int(TRemotePop::kCountLimit, item.GetInt(kPopCountLimit))
        .Int(TRemotePop::kMailboxLimitKb, item.GetInt(kPopMailboxLimit))
        .Bytes(TRemotePop::kSchedules, schedules.data(), static_cast<uint32_t>(schedules.size()))
        .Str(TRemotePop::kCopyTo, item.GetStr(kPopCopyTo))
        .Str(TRemotePop::kParsedFields, item.GetStr(kPopParsedFields))
        .Int(TRemotePop::kSkipLargerKb, item.GetInt(kPopSkipLarger))
        .Int(TRemotePop::kDeleteLargerKb, item.GetInt(kPopDeleteLarger));
  });
}

}  // namespace quillon::pages

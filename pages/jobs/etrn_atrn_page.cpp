/*
 * Builds the ETRN/ATRN details panel and the page around it. The panel has a mode choice, a host
 * edit with the base panel's Run Now button beside it, a parameters edit, and an authentication
 * group. LoadControls and StoreControls copy values between those controls and the row's work
 * copy, and Validate blocks leaving an authenticating job without a user name or password. The
 * page fills its grid from the job set, marking each row stored under its job number. SaveItem
 * writes each row back as one record block, with the flag word rebuilt from the row's booleans.
 */
#include "pages/jobs/etrn_atrn_page.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "editing/containers/name_coding.h"
#include "editing/frames/confirmation.h"
#include "model/etrn_atrn.h"
#include "pages/jobs/password_field.h"
#include "platform/codepage.h"

namespace quillon::pages {

namespace {

// Rows keep this text as narrow code-page strings; Shown widens them for display and Kept narrows
// the edit's text back when storing.
QString Shown(const std::string& text) {
  return QString::fromStdU16String(platform::AnsiToWide(text));
}

std::string Kept(const QLineEdit* edit) {
  return platform::WideToAnsi(edit->text().toStdU16String());
}

QLineEdit* NamedEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  return edit;
}

// These are the two bits of the job's flag word that the page edits; SaveItem replaces only these
// two and keeps every other bit as loaded.
constexpr int32_t kAtrnBit = 1 << TEtrnAtrn::kAtrn;
constexpr int32_t kAuthBit = 1 << TEtrnAtrn::kAuthenticate;

}  // namespace

TEtrnAtrnDetailsEdFrame::TEtrnAtrnDetailsEdFrame(TDrivers& drivers, QWidget* parent)
    : TJobPanel(drivers, parent) {
  setObjectName(QStringLiteral("TEtrnAtrnDetailsEdFrame"));
  // `tabs`, `run_now_button` and `chooser` were created by the TJobPanel constructor, so they
  // already exist when this body runs.
  auto* properties = new QWidget(tabs);
  auto* layout = new QVBoxLayout(properties);

  auto* mode = new QGroupBox(QStringLiteral("Mode"), properties);
  mode->setObjectName(QStringLiteral("rgMode"));
  auto* mode_layout = new QHBoxLayout(mode);
  etrn_button = new QRadioButton(QStringLiteral("&ETRN Command"), mode);
  atrn_button = new QRadioButton(QStringLiteral("ATR&N Command"), mode);
  // The button group makes the two radios exclusive; ids 0 and 1 match "ETRN off" and "ATRN on".
  auto* modes = new QButtonGroup(this);
  modes->addButton(etrn_button, 0);
  modes->addButton(atrn_button, 1);
  mode_layout->addWidget(etrn_button);
  mode_layout->addWidget(atrn_button);
  mode_layout->addStretch(1);
  layout->addWidget(mode);

  auto* form = new QFormLayout;
  host_edit = NamedEdit(properties, "edHost");
  auto* host_row = new QHBoxLayout;
  host_row->addWidget(host_edit, 1);
  // The base panel's Run Now button is moved into this row, next to the host edit.
  host_row->addWidget(run_now_button);
  // A row holding a layout gets no buddy from the form: its label names the edit itself.
  auto* host_label = new QLabel(QStringLiteral("&Host:"), properties);
  host_label->setBuddy(host_edit);
  form->addRow(host_label, host_row);
  parameters_edit = NamedEdit(properties, "edParameters");
  form->addRow(QStringLiteral("&Parameters:"), parameters_edit);
  layout->addLayout(form);

  auth_box = new QCheckBox(QStringLiteral("&Authenticate on Server"), properties);
  auth_box->setObjectName(QStringLiteral("cbAuth"));
  layout->addWidget(auth_box);
  auth_group_ = new QWidget(properties);
  auto* auth_form = new QFormLayout(auth_group_);
  // The 20-pixel left margin indents the authentication controls under their checkbox.
  auth_form->setContentsMargins(20, 0, 0, 0);
  auth_combo = new QComboBox(auth_group_);
  auth_combo->setObjectName(QStringLiteral("cobAuthType"));
  // Each combo index is the method number, 0 to 3, because kAuthCaptions is in method order.
  for (const char* caption : kAuthCaptions) auth_combo->addItem(QString::fromLatin1(caption));
  auth_form->addRow(QStringLiteral("Authentication &Type:"), auth_combo);
  user_edit = NamedEdit(auth_group_, "edUserName");
  auth_form->addRow(QStringLiteral("&Username:"), user_edit);
  password_edit = NamedEdit(auth_group_, "edUserPass");
  PreparePasswordEdit(password_edit);
  auth_form->addRow(QStringLiteral("Pass&word:"), password_edit);
  layout->addWidget(auth_group_);
  layout->addStretch(1);

  tabs->addTab(properties, QStringLiteral("Propert&ies"));
  tabs->addTab(chooser, QStringLiteral("Schedu&les"));

  // Qt's default tab order follows creation order, which would put the base panel's Run Now button
  // ahead of these controls, so the whole chain is set here.
  setTabOrder(etrn_button, atrn_button);
  setTabOrder(atrn_button, host_edit);
  setTabOrder(host_edit, run_now_button);
  setTabOrder(run_now_button, parameters_edit);
  setTabOrder(parameters_edit, auth_box);
  setTabOrder(auth_box, auth_combo);
  setTabOrder(auth_combo, user_edit);
  setTabOrder(user_edit, password_edit);

  // Schedule changes are not watched here; the chooser's OnChanged marks the panel modified
  // instead.
  for (QWidget* w :
       std::initializer_list<QWidget*>{etrn_button, atrn_button, host_edit, parameters_edit,
                                       auth_box, auth_combo, user_edit, password_edit})
    WatchChanges(w);
  // The group is re-enabled only on a real toggle. LoadControls therefore also calls
  // UpdateEnabling, because setChecked to the current state emits no signal.
  connect(auth_box, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
}

void TEtrnAtrnDetailsEdFrame::UpdateEnabling() {
  auth_group_->setEnabled(auth_box->isChecked());
}

// A new job gets empty strings, including the narrow host, and then the wide host. kEtrnAuthMethod
// holds both the number and its name. kLoadedKeyKey is 0, so JobNumber reports the job as not yet
// numbered. The job starts with no schedules.
void TEtrnAtrnDetailsEdFrame::InitNew(TSepDataContainer& c) {
  for (int32_t key : {kEtrnHost, kEtrnParameters, kEtrnUserName, kEtrnPassword}) c.SetStr(key, "");
  c.SetWide(kEtrnHost, u"");
  c.SetBool(kEtrnAuthenticate, false);
  c.SetBool(kEtrnAtrn, false);
  c.SetInt(kEtrnFlags, 0);
  c.SetInt(kLoadedKeyKey, 0);
  c.SetInt(kEtrnAuthMethod, 0);
  c.SetStr(kEtrnAuthMethod, AuthName(0));
  SetScheduleNumbers(c, {});
}

void TEtrnAtrnDetailsEdFrame::LoadControls() {
  const TSepDataContainer& c = *WorkCopy();
  (c.GetBool(kEtrnAtrn) ? atrn_button : etrn_button)->setChecked(true);
  host_edit->setText(QString::fromStdU16String(c.GetWide(kEtrnHost)));
  parameters_edit->setText(Shown(c.GetStr(kEtrnParameters)));
  auth_box->setChecked(c.GetBool(kEtrnAuthenticate));
  const int32_t method = c.GetInt(kEtrnAuthMethod);
  // An out-of-range stored method, such as 7 or -1, shows as method 0 ("Plain text").
  auth_combo->setCurrentIndex(method >= 0 && method < kAuthMethodCount ? method : 0);
  user_edit->setText(Shown(c.GetStr(kEtrnUserName)));
  // The edit receives the stored (encrypted) form through the shared password helper, not as its
  // plain text.
  ShowStoredPassword(password_edit, c.GetStr(kEtrnPassword));
  const std::vector<int32_t> schedules = ScheduleNumbers(c);
  chooser->Load(&schedules);
  // This is needed when auth_box already had the loaded state, since no toggled signal fired then.
  UpdateEnabling();
}

void TEtrnAtrnDetailsEdFrame::StoreControls() {
  TSepDataContainer& c = *WorkCopy();
  // The host is kept in two forms: the wide form as typed for display, and the ASCII form for the
  // store. For example, "bücher.example" is stored as "xn--bcher-kva.example". SetObject converts
  // back with HostToUnicode.
  const std::u16string host = host_edit->text().toStdU16String();
  c.SetWide(kEtrnHost, host);
  c.SetStr(kEtrnHost, HostToAscii(host));
  c.SetStr(kEtrnParameters, Kept(parameters_edit));
  c.SetStr(kEtrnUserName, Kept(user_edit));
  // The previous stored form is passed along with the edit, so the helper can carry it over when
  // the edit still shows what was loaded.
  c.SetStr(kEtrnPassword, StoredPasswordFrom(password_edit, c.GetStr(kEtrnPassword)));
  c.SetBool(kEtrnAuthenticate, auth_box->isChecked());
  // currentIndex() is -1 when the combo has no selection; that case is stored as method 0.
  const int method = std::max(auth_combo->currentIndex(), 0);
  c.SetInt(kEtrnAuthMethod, method);
  c.SetStr(kEtrnAuthMethod, AuthName(method));
  c.SetBool(kEtrnAtrn, atrn_button->isChecked());
  SetScheduleNumbers(c, chooser->Store());
}

bool TEtrnAtrnDetailsEdFrame::Validate(bool show_errors) {
  // An unmodified panel, or a job without authentication, always passes.
  if (!IsModified() || !auth_box->isChecked()) return true;
  // The user name is checked first, so when both are empty only "Username must be specified" is
  // reported and focused.
  QLineEdit* empty = user_edit->text().isEmpty()       ? user_edit
                     : password_edit->text().isEmpty() ? password_edit
                                                       : nullptr;
  if (empty == nullptr) return true;
  if (show_errors) {
    Confirmations().Inform(empty == user_edit ? "Username must be specified"
                                              : "Password must be specified");
    // The Properties tab is brought forward first so the focused edit can be seen, even if the
    // Schedules tab was showing.
    tabs->setCurrentIndex(0);
    empty->setFocus(Qt::OtherFocusReason);
  }
  return false;
}

TEtrnAtrnPage::TEtrnAtrnPage(TPageContext& context, QWidget* parent)
    : TJobListPage(std::make_unique<TEtrnAtrnDetailsEdFrame>(context.drivers), context,
                   TJobKind::kEtrnAtrn, parent) {
  setObjectName(QStringLiteral("TEtrnAtrnEdFrame"));
  // Run Now reports JobNumber(), which is 0 for an unsaved job; TJobPanel::Edit enables the button
  // only for stored jobs.
  Panel().OnRunNow = [this](int32_t number) { RunOne(number); };
}

void TEtrnAtrnPage::SetupColumns() {
  TDataGrid& grid = Grid();
  TDataColumn& atrn = AddGridColumn(grid, kEtrnAtrn, u"ATRN", 50);
  // The ATRN column is a checkbox, and a change to it is applied to every selected row.
  atrn.kind = TColumnKind::kCheck;
  atrn.apply_to_selection = true;
  // A host typed into the grid is converted to its ASCII form by the host editor.
  AddGridColumn(grid, kEtrnHost, u"Host", 200, HostNameEditor());
  AddGridColumn(grid, kEtrnParameters, u"Params", 200, std::make_unique<TStringEditor>());
  AddAuthColumn(grid, kEtrnAuthMethod, 100);
}

void TEtrnAtrnPage::SetObject(TRefObject* object) {
  // The base call comes first so that Set() returns the new set. BeginFill then clears the grid
  // and any queued deletions.
  TJobListPage::SetObject(object);
  BeginFill();
  // When the object is not a TEtrnAtrns, the grid stays empty, but EndFill still runs.
  if (auto* jobs = dynamic_cast<TEtrnAtrns*>(Set())) {
    // The read operation stays in scope for the whole loop over the jobs.
    TReadOperation read(*jobs);
    jobs->ForEach([&](TEtrnAtrn& job) {
      TDataItem& item = Grid().Add();
      const std::string host = job.Host();
      item.SetStr(kEtrnHost, host);
      item.SetWide(kEtrnHost, HostToUnicode(host));
      item.SetStr(kEtrnParameters, job.Parameters());
      item.SetStr(kEtrnUserName, job.UserName());
      item.SetStr(kEtrnPassword, job.GetStr(TEtrnAtrn::kPassword));
      item.SetBool(kEtrnAuthenticate, job.Authenticates());
      item.SetBool(kEtrnAtrn, job.IsAtrn());
      item.SetInt(kEtrnFlags, job.Flags());
      item.SetInt(kEtrnAuthMethod, job.AuthMethod());
      item.SetStr(kEtrnAuthMethod, AuthName(job.AuthMethod()));
      SetScheduleNumbers(item, job.Schedules());
      // kLoadedKeyKey holds the job's number, and SetStored(true) means a later save updates this
      // record by that number instead of inserting a new one.
      item.SetInt(kLoadedKeyKey, job.Number());
      item.SetStored(true);
      item.SetModified(false);
      return true;
    });
  }
  EndFill();
}

bool TEtrnAtrnPage::SaveItem(TDataItem& item) {
  // The flags are rebuilt from the row. If the loaded flags held kAtrnBit and some other bit X,
  // and the row now has ATRN off and authentication on, the result is X | kAuthBit.
  const int32_t flags = (item.GetBool(kEtrnAuthenticate) ? kAuthBit : 0) |
                        (item.GetBool(kEtrnAtrn) ? kAtrnBit : 0) |
                        (item.GetInt(kEtrnFlags) & ~(kAtrnBit | kAuthBit));
  // The row's schedule numbers go into the record as a byte list.
  const std::vector<uint8_t> schedules = NumberListBytes(ScheduleNumbers(item));
  const bool saved = SaveRecord(item, TEtrnAtrn::kNumber, [&](TBlockBuilder& block) {
    block.Int(TEtrnAtrn::kFlags, flags)
        .Str(TEtrnAtrn::kHost, item.GetStr(kEtrnHost))
        .Str(TEtrnAtrn::kParameters, item.GetStr(kEtrnParameters))
        .Int(TEtrnAtrn::kAuthMethod, item.GetInt(kEtrnAuthMethod))
        .Str(TEtrnAtrn::kUserName, item.GetStr(kEtrnUserName))
        .Str(TEtrnAtrn::kPassword, item.GetStr(kEtrnPassword))
        .Bytes(TEtrnAtrn::kSchedules, schedules.data(), static_cast<uint32_t>(schedules.size()));
  });
  // After a failed save, kEtrnFlags keeps the loaded word. After a successful one it takes the
  // written word, so the next save starts from it.
  if (!saved) return false;
  item.SetInt(kEtrnFlags, flags);
  return true;
}

}  // namespace quillon::pages

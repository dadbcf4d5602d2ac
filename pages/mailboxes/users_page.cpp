/*
 * Builds the users page of a domain: a grid of user rows with inline editors, plus a tabbed detail
 * panel, TUserPanel, that edits the work copy of one row. LoadControls copies a row into the
 * widgets and StoreControls copies them back; Validate checks the name, the password confirmation
 * and any changed sieve script, and the group lists and sieve source are filled only when their
 * tab is first shown. TUsersPage opens the domain's user set, fills rows in steps with
 * FillUserRow, saves each row as a block from UserBlock and then writes its large fields, and on
 * Apply deletes marked users before the base class applies the rest. The page hands its open user
 * set to the panel through SetUsers and clears it again in its destructor.
 */
#include "pages/mailboxes/users_page.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "drivers/driver_registry.h"
#include "editing/containers/name_coding.h"
#include "editing/containers/packed_values.h"
#include "editing/containers/value_conversion.h"
#include "editing/frames/confirmation.h"
#include "editing/grid/inplace_editor.h"
#include "editing/grid_qt/rulezzz_meter.h"
#include "mailtools/sieve/sieve_script.h"
#include "model/folder.h"
#include "pages/mailboxes/biometric.h"
#include "pages/mailboxes/contents_box.h"
#include "pages/mailboxes/group_lists.h"
#include "pages/mailboxes/qt_text.h"
#include "pages/mailboxes/quotas.h"
#include "pages/mailboxes/record_dialogs.h"
#include "pages/mailboxes/user_rows.h"
#include "platform/codepage.h"

namespace quillon::pages {
namespace {

// Indexed by radio button id: 0 ordinary, 1 mail-list, 2 aliases; the grid's type combo uses the
// same order.
constexpr int32_t kTypeValues[3] = {TUser::kOrdinary, TUser::kMailListType, TUser::kAliasesType};

// A function-local static, created on first use; SetFoldersOpener replaces it and each page reads
// it when constructed.
TFoldersOpener& FoldersOpener() {
  static TFoldersOpener opener;
  return opener;
}

QLineEdit* AddEdit(QFormLayout* form, const char* caption, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  form->addRow(QString::fromUtf8(caption), edit);
  return edit;
}

// Tab moves focus instead of inserting a tab, and the minimum height fits three lines of the
// memo's font.
QPlainTextEdit* AddMemo(QFormLayout* form, const char* caption, QWidget* parent) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setTabChangesFocus(true);
  memo->setMinimumHeight(memo->fontMetrics().lineSpacing() * 3);
  form->addRow(QString::fromUtf8(caption), memo);
  return memo;
}

// A memo's text with its lines ended by CR LF, as the server's texts are.
QString MemoText(const QPlainTextEdit* memo) {
  QString text = memo->toPlainText();
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return text;
}

void StoreWide(TSepDataContainer& c, int32_t key, const QString& text,
               std::string (*to_ascii)(std::u16string_view)) {
  // The trimmed text becomes the wide form and the stored form is derived from it by to_ascii, so
  // both forms hold the same value.
  const std::u16string wide = ToWide(text.trimmed());
  c.SetWide(key, wide);
  c.SetStr(key, to_ascii(wide));
}

}  // namespace

void SetFoldersOpener(TFoldersOpener opener) {
  FoldersOpener() = std::move(opener);
}

TUserPanel::TUserPanel(TDrivers& drivers)
    : biometric_library(kBiometricLibrary), drivers_(drivers) {
  // Tabs are added in a fixed order: basic, advanced, membership, referral, sieve, quotas.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tabs_ = new QTabWidget(this);
  layout->addWidget(tabs_);
  basic_tab_ = MakeBasicTab();
  advanced_tab_ = MakeAdvancedTab();
  membership_tab_ = MakeMembershipTab();
  referral_tab_ = MakeReferralTab();
  sieve_tab_ = new QWidget(tabs_);
  auto* sieve_layout = new QVBoxLayout(sieve_tab_);
  sieve_ = new QPlainTextEdit(sieve_tab_);
  sieve_->setLineWrapMode(QPlainTextEdit::NoWrap);
  sieve_->setFont(QFont(QStringLiteral("monospace")));
  sieve_layout->addWidget(sieve_);
  quotas_ = new TQuotaTab(tabs_);
  tabs_->addTab(basic_tab_, QStringLiteral("Basic"));
  tabs_->addTab(advanced_tab_, QStringLiteral("Advanced"));
  tabs_->addTab(membership_tab_, QStringLiteral("Membership"));
  tabs_->addTab(referral_tab_, QStringLiteral("Referral"));
  tabs_->addTab(sieve_tab_, QStringLiteral("Sieve"));
  tabs_->addTab(quotas_, QStringLiteral("Quotas"));
  // Each quota's switch and value are watched like the other controls of the panel.
  for (int i = 0; i < kQuotaCount; ++i) {
    WatchChanges(quotas_->Switch(i));
    WatchChanges(quotas_->Value(i));
  }
  // showing_sieve_ is raised around programmatic fills in ShowSieve and LoadControls, so only the
  // user's typing marks the sieve changed; kUserSieveChanged then makes Validate compile it,
  // StoreControls copy it and SaveItem write it.
  connect(sieve_, &QPlainTextEdit::textChanged, this, [this] {
    if (showing_sieve_ || WorkCopy() == nullptr) return;
    WorkCopy()->SetBool(kUserSieveChanged, true);
    SetModified(true);
  });
  // Group lists and the sieve source are filled lazily, once per loaded row, when their tab
  // becomes current; LoadControls resets the flags that allow this.
  connect(tabs_, &QTabWidget::currentChanged, this, [this] {
    if (tabs_->currentWidget() == membership_tab_ && !groups_filled_) FillGroupLists();
    if (tabs_->currentWidget() == sieve_tab_ && !sieve_shown_) ShowSieve();
  });
}

QRadioButton* TUserPanel::TypeButton(int index) const {
  // Ids 0 to 2 are given to the buttons in MakeBasicTab, so index is a type index.
  return static_cast<QRadioButton*>(type_group_->button(index));
}

QWidget* TUserPanel::MakeBasicTab() {
  auto* tab = new QWidget(tabs_);
  auto* layout = new QVBoxLayout(tab);
  auto* top = new QFormLayout;
  name_ = AddEdit(top, "&Name:", tab);
  auto* expiry = new QHBoxLayout;
  expires_ = new QCheckBox(QStringLiteral("E&xpiration date:"), tab);
  expiration_ = new QDateEdit(tab);
  expiration_->setCalendarPopup(true);
  // UTC matches DayStart and the UTC conversions in LoadControls and StoreControls, so the date
  // shown is the stored day.
  expiration_->setTimeSpec(Qt::UTC);
  expiry->addWidget(expires_);
  expiry->addWidget(expiration_);
  expiry->addStretch();
  top->addRow(expiry);
  layout->addLayout(top);

  auto* types = new QGroupBox(QStringLiteral("User Type"), tab);
  auto* types_layout = new QHBoxLayout(types);
  // Ids 0 to 2 match the page order of type_pages_ and the order of kTypeValues.
  type_group_ = new QButtonGroup(this);
  const char* const captions[3] = {"Or&dinary", "Mai&l-list", "Ali&ases"};
  for (int i = 0; i < 3; ++i) {
    auto* button = new QRadioButton(QString::fromLatin1(captions[i]), types);
    type_group_->addButton(button, i);
    types_layout->addWidget(button);
    WatchChanges(button);
  }
  types_layout->addStretch();
  layout->addWidget(types);

  type_pages_ = new QStackedWidget(tab);
  ordinary_page_ = new QWidget(type_pages_);
  auto* ordinary = new QGridLayout(ordinary_page_);
  ordinary->setContentsMargins(0, 0, 0, 0);
  auto* left = new QFormLayout;
  password_ = AddEdit(left, "Pass&word:", ordinary_page_);
  confirm_ = AddEdit(left, "&Re-enter password:", ordinary_page_);
  password_->setEchoMode(QLineEdit::Password);
  confirm_->setEchoMode(QLineEdit::Password);
  auth_ = new QComboBox(ordinary_page_);
  for (const char* label : kAuthLabels) auth_->addItem(QString::fromLatin1(label));
  left->addRow(QStringLiteral("Au&thentication Type:"), auth_);
  auto* hardware = new QHBoxLayout;
  hardware_auth_ = new QCheckBox(QStringLiteral("&Hardware authentication"), ordinary_page_);
  biometrics_ = new QPushButton(QStringLiteral("&Biometrics..."), ordinary_page_);
  hardware->addWidget(hardware_auth_);
  hardware->addWidget(biometrics_);
  hardware->addStretch();
  left->addRow(hardware);
  full_name_ = AddEdit(left, "&Full Name:", ordinary_page_);
  inbox_ = AddEdit(left, "&Inbox:", ordinary_page_);
  ordinary->addLayout(left, 0, 0);
  sending_ = new QGroupBox(QStringLiteral("SMTP mail sending ri&ghts"), ordinary_page_);
  // The group's check state is kUserHasSendingRights; the meters inside hold the local and relay
  // parts of kUserSendingRights.
  sending_->setCheckable(true);
  auto* meters = new QFormLayout(sending_);
  local_ = new TRulezzzMeter(sending_);
  relay_ = new TRulezzzMeter(sending_);
  for (TRulezzzMeter* meter : {local_, relay_}) {
    meter->SetRange(-4, 4);
    meter->SetShowZero(false);
    // Meters mark the panel modified directly through their valueChanged signal rather than
    // through WatchChanges.
    connect(meter, &TRulezzzMeter::valueChanged, this, [this] { SetModified(true); });
  }
  meters->addRow(QStringLiteral("Local:"), local_);
  meters->addRow(QStringLiteral("Relay:"), relay_);
  ordinary->addWidget(sending_, 0, 1, Qt::AlignTop);
  type_pages_->addWidget(ordinary_page_);

  auto* list_page = new QWidget(type_pages_);
  auto* list_form = new QFormLayout(list_page);
  list_form->setContentsMargins(0, 0, 0, 0);
  list_owner_ = AddEdit(list_form, "&Mail-list owner:", list_page);
  list_addresses_ = AddMemo(list_form, "Addr&esses:", list_page);
  type_pages_->addWidget(list_page);

  auto* alias_page = new QWidget(type_pages_);
  auto* alias_form = new QFormLayout(alias_page);
  alias_form->setContentsMargins(0, 0, 0, 0);
  alias_addresses_ = AddMemo(alias_form, "Addr&esses:", alias_page);
  type_pages_->addWidget(alias_page);
  layout->addWidget(type_pages_);
  layout->addStretch();

  for (QWidget* w : std::initializer_list<QWidget*>{
           name_, expires_, expiration_, password_, confirm_, auth_, hardware_auth_, full_name_,
           inbox_, sending_, list_owner_, list_addresses_, alias_addresses_})
    WatchChanges(w);
  // The date edit is enabled only while the box is checked; LoadControls sets the first state
  // itself, since toggled is emitted only on a change.
  connect(expires_, &QCheckBox::toggled, expiration_, &QDateEdit::setEnabled);
  // idToggled is emitted for the button turned off as well as the one turned on; acting only on on
  // switches the page once.
  connect(type_group_, &QButtonGroup::idToggled, this, [this](int, bool on) {
    if (on) TypeChanged();
  });
  connect(biometrics_, &QPushButton::clicked, this, [this] { Enrol(); });
  return tab;
}

QWidget* TUserPanel::MakeAdvancedTab() {
  auto* tab = new QWidget(tabs_);
  auto* form = new QFormLayout(tab);
  cc_in_ = AddMemo(form, "CC addresses for &Incoming mail:", tab);
  cc_out_ = AddMemo(form, "CC addresses for &Outgoing mail:", tab);
  comment_ = AddMemo(form, "C&omment:", tab);
  for (QWidget* w : {cc_in_, cc_out_, comment_}) WatchChanges(w);
  return tab;
}

QWidget* TUserPanel::MakeMembershipTab() {
  auto* tab = new QWidget(tabs_);
  auto* layout = new QVBoxLayout(tab);
  group_mates_ = new QCheckBox(QStringLiteral("&Accept mail only from \"groupmates\""), tab);
  layout->addWidget(group_mates_);
  auto* lists = new QHBoxLayout;
  groups_out_ = MakeGroupList(tab, {QStringLiteral("Not a member of")});
  groups_in_ = MakeGroupList(tab, {QStringLiteral("Member of")});
  auto* buttons = new QVBoxLayout;
  add_group_ = new QPushButton(QStringLiteral("A&dd >"), tab);
  remove_group_ = new QPushButton(QStringLiteral("< &Remove"), tab);
  buttons->addStretch();
  buttons->addWidget(add_group_);
  buttons->addWidget(remove_group_);
  buttons->addStretch();
  lists->addWidget(groups_out_, 1);
  lists->addLayout(buttons);
  lists->addWidget(groups_in_, 1);
  layout->addLayout(lists);
  WatchChanges(group_mates_);
  // Moving groups changes membership, which StoreControls reads from groups_in_ while
  // groups_filled_ is set.
  connect(add_group_, &QPushButton::clicked, this, [this] {
    MoveSelectedGroups(groups_out_, groups_in_, false);
    UpdateGroupButtons();
    SetModified(true);
  });
  connect(remove_group_, &QPushButton::clicked, this, [this] {
    MoveSelectedGroups(groups_in_, groups_out_, false);
    UpdateGroupButtons();
    SetModified(true);
  });
  connect(groups_out_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateGroupButtons(); });
  connect(groups_in_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateGroupButtons(); });
  return tab;
}

QWidget* TUserPanel::MakeReferralTab() {
  auto* tab = new QWidget(tabs_);
  auto* layout = new QVBoxLayout(tab);
  contents_ = new TContentsBox(drivers_, 2, AddressToUnicode, tab);
  layout->addWidget(contents_);
  layout->addStretch();
  // The inner controls of the contents box are watched one by one.
  for (QWidget* w :
       std::initializer_list<QWidget*>{contents_->OwnContents(), contents_->ReferralContents(),
                                       contents_->DriverCombo(), contents_->ReferralEdit()})
    WatchChanges(w);
  return tab;
}

void TUserPanel::TypeChanged() {
  // checkedId is -1 when no button is checked; max makes that show the ordinary page.
  type_pages_->setCurrentIndex(std::max(type_group_->checkedId(), 0));
}

void TUserPanel::FillGroupLists() {
  // Set first, so StoreControls replaces kUserGroups only once the lists hold the real membership;
  // until then the loaded bytes are kept. The callback answers a value for groups listed in the
  // row's kUserGroups and nothing for the others; without a work copy no group is listed.
  groups_filled_ = true;
  const std::vector<int32_t> member_of = ReadNumberList(
      WorkCopy() != nullptr ? WorkCopy()->GetBinary(kUserGroups) : std::vector<uint8_t>{});
  FillGroupListsFrom(drivers_, groups_out_, groups_in_,
                     [&](int32_t group) -> std::optional<int32_t> {
                       if (std::find(member_of.begin(), member_of.end(), group) == member_of.end())
                         return std::nullopt;
                       return 0;
                     });
  UpdateGroupButtons();
}

void TUserPanel::UpdateGroupButtons() {
  add_group_->setEnabled(!groups_out_->selectedItems().isEmpty());
  remove_group_->setEnabled(!groups_in_->selectedItems().isEmpty());
}

void TUserPanel::ShowSieve() {
  // Without a row it returns before setting sieve_shown_, so the next change to this tab tries
  // again.
  if (WorkCopy() == nullptr) return;
  sieve_shown_ = true;
  TSepDataContainer& c = *WorkCopy();
  // The stored user is asked only while the row still holds kSieveNotRead, and only by the name as
  // loaded; a new user or a failed lookup gives an empty script, which replaces the marker so the
  // store is not asked again for this row.
  if (c.GetStr(kUserSieve) == kSieveNotRead) {
    std::string script;
    const std::string stored_name = c.GetStr(kLoadedKeyKey);
    if (users_ != nullptr && !stored_name.empty()) {
      TReadOperation read(*users_);
      TRefHolder<TUser> user(users_->Find(stored_name));
      if (user) script = user->SieveSource();
    }
    c.SetStr(kUserSieve, script);
  }
  showing_sieve_ = true;
  sieve_->setPlainText(FromStored(c.GetStr(kUserSieve)));
  showing_sieve_ = false;
}

void TUserPanel::ShowBiometricState() {
  // Reflects kUserHasBiometric, which FillUserRow sets from the stored user and Enrol sets on a
  // new capture.
  const bool enrolled = WorkCopy() != nullptr && WorkCopy()->GetBool(kUserHasBiometric);
  biometrics_->setText(enrolled ? QStringLiteral("&Biometrics \u2713")
                                : QStringLiteral("&Biometrics..."));
  biometrics_->setToolTip(enrolled ? QStringLiteral("A fingerprint is enrolled")
                                   : QStringLiteral("Enrol a fingerprint"));
}

void TUserPanel::Enrol() {
  if (WorkCopy() == nullptr) return;
  const TBiometricCapture capture = CaptureBiometric(biometric_library);
  // A library that failed to load is reported; a capture without a record leaves the row
  // untouched.
  if (!capture.loaded) {
    Confirmations().Inform(kBiometricLoadError);
    return;
  }
  if (!capture.record) return;
  TSepDataContainer& c = *WorkCopy();
  c.SetBinary(kUserBiometric, reinterpret_cast<const uint8_t*>(capture.record->data()),
              static_cast<int32_t>(capture.record->size()));
  // kUserBiometricNew makes SaveItem write the record after the user itself is saved.
  c.SetBool(kUserBiometricNew, true);
  c.SetBool(kUserHasBiometric, true);
  SetModified(true);
  ShowBiometricState();
}

bool TUserPanel::Edit(TSepDataContainer* record, TRefObject* set) {
  if (!TQtDetailsPanel::Edit(record, set)) return false;
  // The name at the start of this edit; Validate skips the uniqueness check when the new name
  // differs from it only in case.
  loaded_name_ = WorkCopy()->GetStr(kUserName);
  // Where a user's folders live is fixed once the user exists.
  contents_->SetChoosable(IsNew());
  return true;
}

void TUserPanel::InitNew(TSepDataContainer& work_copy) {
  // Seconds since 1970 for now; InitNewUser turns them into the start of the UTC day.
  InitNewUser(work_copy, QDateTime::currentSecsSinceEpoch());
}

void TUserPanel::LoadControls() {
  TSepDataContainer& c = *WorkCopy();
  name_->setText(FromWide(c.GetWide(kUserName)));
  // A typed new password, marked by its flag, is shown again; a stored one shows the placeholder;
  // none shows empty. StoreControls rebuilds the same text to tell whether the field was changed.
  const QString password = c.GetBool(kUserPassword) ? FromStored(c.GetStr(kUserPassword))
                           : c.GetInt(kUserPassword) != 0
                               ? QString::fromLatin1(kPasswordPlaceholder)
                               : QString();
  password_->setText(password);
  confirm_->setText(password);
  expiration_->setDate(QDateTime::fromSecsSinceEpoch(c.GetInt(kUserExpiration), Qt::UTC).date());
  expires_->setChecked(c.GetBool(kUserExpires));
  expiration_->setEnabled(expires_->isChecked());
  const int32_t auth = c.GetInt(kUserAuth);
  // Index -1 leaves the combo with no selection for a method outside 0 to 3.
  auth_->setCurrentIndex(auth >= 0 && auth < 4 ? auth : -1);
  const int32_t type = c.GetInt(kUserType);
  // Any type other than mail-list or aliases checks the ordinary button, matching the reduction in
  // FillUserRow.
  type_group_->button(type == TUser::kMailListType  ? 1
                      : type == TUser::kAliasesType ? 2
                                                    : 0)
      ->setChecked(true);
  TypeChanged();
  hardware_auth_->setChecked(c.GetBool(kUserHardwareAuth));
  full_name_->setText(FromStored(c.GetStr(kUserFullName)));
  inbox_->setText(FromStored(c.GetStr(kUserInbox)));
  list_owner_->setText(FromWide(c.GetWide(kUserListOwner)));
  list_addresses_->setPlainText(FromWide(c.GetWide(kUserMailList)));
  alias_addresses_->setPlainText(FromWide(c.GetWide(kUserAliases)));
  cc_in_->setPlainText(FromWide(c.GetWide(kUserCcIn)));
  cc_out_->setPlainText(FromWide(c.GetWide(kUserCcOut)));
  comment_->setPlainText(FromStored(c.GetStr(kUserComment)));
  group_mates_->setChecked(c.GetBool(kUserGroupMatesOnly));

  TGuid driver;
  // A new user's row passes no driver to the box; the referral is passed in its display form.
  contents_->Load(
      c.GetBool(kUserReferralContents),
      !IsNew() && c.ReadGuid(kUserDriver, driver) ? std::optional<TGuid>(driver) : std::nullopt,
      FromWide(c.GetWide(kUserReferral)));

  // Large-field change flags start cleared for each loaded row, so only changes made in this edit
  // are saved.
  c.SetBool(kUserBiometricNew, false);
  ShowBiometricState();
  sending_->setChecked(c.GetBool(kUserHasSendingRights));
  const int32_t rights = c.GetInt(kUserSendingRights);
  // The low three bits are the local index and the next three the relay index, e.g. rights 19
  // gives local 3 and relay 2.
  local_->SetValue(IndexToMeter(rights & 7));
  relay_->SetValue(IndexToMeter(rights >> 3 & 7));
  quotas_->Load(c);

  // The sieve editor is cleared under showing_sieve_ and filled again only if its tab is current;
  // otherwise ShowSieve waits for the tab.
  c.SetBool(kUserSieveChanged, false);
  compiled_sieve_.clear();
  sieve_shown_ = false;
  showing_sieve_ = true;
  sieve_->clear();
  showing_sieve_ = false;
  if (tabs_->currentWidget() == sieve_tab_) ShowSieve();

  // Lists are emptied and refilled only if the membership tab is current, so StoreControls keeps
  // the loaded groups until they are shown.
  groups_filled_ = false;
  groups_out_->clear();
  groups_in_->clear();
  if (tabs_->currentWidget() == membership_tab_) FillGroupLists();
  UpdateGroupButtons();
}

void TUserPanel::StoreControls() {
  TSepDataContainer& c = *WorkCopy();
  StoreWide(c, kUserName, name_->text(), HostToAscii);
  c.SetStr(kUserFullName, ToStored(full_name_->text()));
  // A stored password is never shown: the placeholder left as it was keeps it.
  const QString shown_before = c.GetBool(kUserPassword) ? FromStored(c.GetStr(kUserPassword))
                               : c.GetInt(kUserPassword) != 0
                                   ? QString::fromLatin1(kPasswordPlaceholder)
                                   : QString();
  // Any change, clearing the field included, stores the new text and raises the flag, so UserBlock
  // writes it and SaveItem later folds it back.
  if (password_->text() != shown_before) {
    c.SetStr(kUserPassword, ToStored(password_->text()));
    c.SetBool(kUserPassword, true);
  }
  c.SetStr(kUserInbox, ToStored(inbox_->text().trimmed()));
  c.SetStr(kUserComment, ToStored(MemoText(comment_)));
  StoreWide(c, kUserCcIn, MemoText(cc_in_), AddressListToAscii);
  StoreWide(c, kUserCcOut, MemoText(cc_out_), AddressListToAscii);
  StoreWide(c, kUserAliases, MemoText(alias_addresses_), AddressListToAscii);
  StoreWide(c, kUserMailList, MemoText(list_addresses_), AddressListToAscii);
  StoreWide(c, kUserListOwner, list_owner_->text(), AddressToAscii);
  c.SetBool(kUserHardwareAuth, hardware_auth_->isChecked());
  c.SetBool(kUserReferralContents, contents_->Referral());
  c.SetBool(kUserExpires, expires_->isChecked());
  // The picked date's UTC midnight, passed through DayStart so it fits the int field and gives 0
  // before 1970.
  const int64_t day = QDateTime(expiration_->date(), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
  c.SetInt(kUserExpiration, DayStart(day));
  // No checked button falls back to index 0, the ordinary type.
  const int32_t type = kTypeValues[std::max(type_group_->checkedId(), 0)];
  c.SetInt(kUserType, type);
  c.SetStr(kUserType, UserTypeName(type));
  // A method the combo does not offer stays as stored until another is chosen.
  if (auth_->currentIndex() >= 0) {
    c.SetInt(kUserAuth, auth_->currentIndex());
    c.SetStr(kUserAuth, AuthMethodName(auth_->currentIndex()));
  }
  c.SetBool(kUserGroupMatesOnly, group_mates_->isChecked());
  // Unfilled lists leave kUserGroups as loaded, since the empty widgets would otherwise erase the
  // membership.
  if (groups_filled_) c.SetBinary(kUserGroups, NumberListBytes(GroupNumbers(groups_in_)));
  // A referral stores its text; otherwise a chosen driver is stored, and no choice leaves
  // kUserDriver as it was.
  if (contents_->Referral()) {
    StoreWide(c, kUserReferral, contents_->ReferralText(), AddressToAscii);
  } else if (const std::optional<TGuid> driver = contents_->Driver()) {
    c.SetGuid(kUserDriver, *driver);
  }
  // Only a changed script is copied, together with the compiled form that Validate produced for
  // it.
  if (c.GetBool(kUserSieveChanged)) {
    c.SetStr(kUserSieve, ToStored(MemoText(sieve_)));
    c.SetStr(kUserSieveCompiled, compiled_sieve_);
  }
  c.SetBool(kUserHasSendingRights, sending_->isChecked());
  // The inverse of the split in LoadControls, e.g. local 3 and relay 2 give 3 + 8 × 2 = 19.
  c.SetInt(kUserSendingRights, MeterToIndex(local_->Value()) + 8 * MeterToIndex(relay_->Value()));
  quotas_->Store(c);
}

bool TUserPanel::Fail(const std::string& message, QWidget* tab, QWidget* focus, bool show_errors) {
  // Always returns false so a check can return its result directly; with show_errors it switches
  // to the tab, shows the ordinary page when the password field is to get focus, and reports the
  // message.
  if (show_errors) {
    tabs_->setCurrentWidget(tab);
    if (focus == password_) type_pages_->setCurrentWidget(ordinary_page_);
    focus->setFocus();
    Confirmations().Inform(message);
  }
  return false;
}

bool TUserPanel::Validate(bool show_errors) {
  // An unmodified panel or one without a row passes unchecked.
  if (!IsModified() || WorkCopy() == nullptr) return true;
  // The name is checked in its stored form, as UserBlock will save it.
  const std::string name = HostToAscii(ToWide(name_->text().trimmed()));
  if (name.empty()) return Fail("Name can't be empty", basic_tab_, name_, show_errors);
  // The user set is asked only when the name differs from the loaded one ignoring case, so
  // changing only the case of a name is allowed.
  if (users_ != nullptr && CompareTextNoCase(name, loaded_name_) != 0) {
    TReadOperation read(*users_);
    if (users_->Exists(name)) return Fail("Name must be unique", basic_tab_, name_, show_errors);
  }
  if (password_->text() != confirm_->text())
    return Fail("The password was not correctly confirmed", basic_tab_, password_, show_errors);
  if (WorkCopy()->GetBool(kUserSieveChanged)) {
    // A changed script is compiled here; failure keeps the dialog on the sieve tab, and success
    // keeps the compiled form for StoreControls.
    const sieve::TSieveCompileResult result = sieve::CompileSieve(ToStored(MemoText(sieve_)));
    if (!result.ok) return Fail(result.ErrorText(), sieve_tab_, sieve_, show_errors);
    compiled_sieve_ = sieve::StoredSieveFilter(result.code);
  }
  return true;
}

// ---- The page ----

TUsersPage::TUsersPage(TDrivers& drivers, QWidget* parent)
    : TQtListPage(std::make_unique<TUserPanel>(drivers), parent),
      drivers_(drivers),
      opener_(FoldersOpener()) {
  GridWidget()->SetOddColoring(true);
  folders_ = PageActions().Toolbar()->addAction(QStringLiteral("&Folders..."));
  // The Folders action is visible only when an opener exists, and is enabled with the Edit action.
  folders_->setVisible(static_cast<bool>(opener_));
  folders_->setEnabled(false);
  connect(folders_, &QAction::triggered, this, [this] { OpenFolders(); });
}

TUsersPage::~TUsersPage() {
  // The panel's pointer to the user set is cleared before this page's users_ member is destroyed.
  Panel().SetUsers(nullptr);
}

void TUsersPage::ActionStateChanged(TPageAction action) {
  TQtListPage::ActionStateChanged(action);
  // Follows the enabled state of the Edit action, since the folders opened are those of the
  // selected row.
  if (action == TPageAction::Edit && folders_ != nullptr)
    folders_->setEnabled(ActionEnabled(TPageAction::Edit));
}

void TUsersPage::SetupColumns() {
  TDataGrid& grid = Grid();
  auto add = [&](int32_t key, const char16_t* caption, int width) -> TDataColumn& {
    TDataColumn& column = grid.AddColumn();
    column.key = key;
    column.SetCaption(caption);
    column.SetWidth(width);
    return column;
  };
  // The user name column gets no inline editor; the other columns below do.
  add(kUserName, u"User name", 100).image_index = 0;
  add(kUserFullName, u"Full name", 100).SetEditor(std::make_unique<TStringEditor>());
  TDataColumn& type = add(kUserType, u"Type", 75);
  // The combo shows the three type names and stores the matching values from kTypeValues.
  type.SetEditor(std::make_unique<TComboEditor>(
      std::vector<std::string>{UserTypeName(kTypeValues[0]), UserTypeName(kTypeValues[1]),
                               UserTypeName(kTypeValues[2])},
      std::vector<int32_t>(std::begin(kTypeValues), std::end(kTypeValues))));
  type.apply_to_selection = true;
  TDataColumn& auth = add(kUserAuth, u"Auth", 75);
  std::vector<std::string> methods;
  for (int i = 0; i < 4; ++i) methods.push_back(AuthMethodName(i));
  auth.SetEditor(std::make_unique<TComboEditor>(methods, std::vector<int32_t>{0, 1, 2, 3}));
  auth.apply_to_selection = true;
  for (auto [key, caption, width] :
       {std::tuple{kUserCcIn, u"CC incoming", 150}, std::tuple{kUserAliases, u"Aliases", 100}}) {
    TDataColumn& column = add(key, caption, width);
    column.links = true;
    column.apply_to_selection = true;
    // Edited as wide text and converted to the stored form with AddressListToAscii.
    column.SetEditor(std::make_unique<TMultilineEditorW>(AddressListToAscii));
  }
  add(kUserComment, u"Comment", 100).SetEditor(std::make_unique<TMultilineEditor>());
}

void TUsersPage::SetObject(TRefObject* object) {
  // Any object that is not a domain gives no user set.
  domain_ = dynamic_cast<TDomain*>(object);
  users_.reset(domain_ != nullptr ? domain_->OpenUsers() : nullptr);
  // The panel gets the new set before the base class is told of the object, and deletions queued
  // for the previous domain are dropped after.
  Panel().SetUsers(users_.get());
  TQtListPage::SetObject(object);
  deleted_.clear();
  // A domain may hold a hundred thousand users: the first rows show at once, the others arrive
  // while the window stays responsive.
  LoadInSteps(users_.get(), [](TCustomRecord& record, TDataItem& item) {
    FillUserRow(static_cast<TUser&>(record), item);
  });
}

bool TUsersPage::WriteLargeFields(TDataItem& item) {
  // Runs after the record is saved and finds the user by its current name; a user that can't be
  // found fails the save.
  const bool biometric = item.GetBool(kUserBiometricNew);
  const bool sieve = item.GetBool(kUserSieveChanged);
  if (!biometric && !sieve) return true;
  TRefHolder<TUser> user;
  {
    TReadOperation read(*users_);
    user.reset(users_->Find(item.GetStr(kUserName)));
  }
  if (!user) return false;
  bool written = true;
  if (biometric) {
    const std::vector<uint8_t> record = item.GetBinary(kUserBiometric);
    written = user->WriteLargeField19(
        std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
  }
  if (sieve) {
    // The sieve write comes first in the expression so it runs even when the biometric write
    // failed; the result is false if either failed.
    written = user->WriteSieve(item.GetStr(kUserSieve), item.GetStr(kUserSieveCompiled)) && written;
  }
  return written;
}

bool TUsersPage::SaveItem(TDataItem& item) {
  if (!users_) return false;
  // A user set without a driver passes a default-constructed TGuid as the default driver.
  const TGuid own_driver = users_->Driver() != nullptr ? users_->Driver()->DriverGuid() : TGuid{};
  const std::vector<uint8_t> block = UserBlock(item, own_driver, item.Stored());
  const std::string name = item.GetStr(kUserName);
  // A stored row updates the record found by its loaded name; a new row is inserted and becomes
  // stored.
  if (item.Stored()) {
    if (!users_->Update(block.data(), item.GetStr(kLoadedKeyKey))) return false;
  } else {
    TRefHolder<TUser> stored(users_->Insert(block.data()));
    if (!stored) return false;
    item.SetStored(true);
  }
  // From here the loaded name follows the saved name, so later updates, deletions and lookups use
  // it.
  item.SetStr(kLoadedKeyKey, name);
  // A typed password is folded back: the integer records whether one is now stored, e.g. a cleared
  // field gives 0, the text is dropped so the row never keeps it, and the scrambled bit is set as
  // UserBlock encrypted it.
  if (item.GetBool(kUserPassword)) {
    item.SetInt(kUserPassword, item.GetStr(kUserPassword).empty() ? 0 : 1);
    item.SetStr(kUserPassword, "");
    item.SetBool(kUserPassword, false);
    item.SetBool(kUserPasswordScrambled, true);
  }
  const bool written = WriteLargeFields(item);
  // Both change flags are cleared even when a large-field write failed.
  item.SetBool(kUserBiometricNew, false);
  item.SetBool(kUserSieveChanged, false);
  return written;
}

void TUsersPage::DeleteItem(TDataItem& item) {
  // Only stored users are queued, by their loaded name; a row never saved needs nothing from the
  // store.
  if (item.Stored()) deleted_.push_back(item.GetStr(kLoadedKeyKey));
}

void TUsersPage::DeleteMarked() {
  const TDeletions deletions = TakeDeletions(deleted_, ask_delete_content, this);
  if (!users_ || !deletions.with_content) return;
  TWriteOperation write(*users_);
  // All deletions run inside one write operation on the user set.
  for (size_t i = 0; i < deletions.names.size(); ++i) {
    const std::string& name = deletions.names[i];
    // The user's folders are cleared, under a write operation on them, before the user record is
    // deleted.
    if (deletions.WithContent(i)) {
      TRefHolder<TUser> user;
      {
        TReadOperation read(*users_);
        user.reset(users_->Find(name));
      }
      // A referral user's folders are another user's.
      if (user && !user->IsReferral()) {
        TRefHolder<TFolders> folders(user->OpenFolders());
        if (folders) {
          TWriteOperation clear(*folders);
          folders->Clear();
        }
      }
    }
    users_->Delete(name);
  }
}

bool TUsersPage::Apply() {
  // Marked deletions are carried out before the base class applies the remaining rows.
  DeleteMarked();
  return TQtListPage::Apply();
}

void TUsersPage::OpenFolders() {
  TDataItem* item = Grid().Selected();
  if (item == nullptr || !users_ || !opener_) return;
  TRefHolder<TUser> user;
  {
    TReadOperation read(*users_);
    // Looks the user up by its loaded name, so a rename not yet saved still finds the stored
    // record; failures are reported and nothing is opened.
    user.reset(users_->Find(item->GetStr(kLoadedKeyKey)));
  }
  if (!user) {
    Confirmations().Inform("Cannot get user");
    return;
  }
  TRefHolder<TFolders> folders(user->OpenFolders());
  if (!folders) {
    Confirmations().Inform("Cannot get folders");
    return;
  }
  opener_(*user, *folders, this);
}

std::unique_ptr<TAnchor> TUsersPage::AnchorOf(const TDataItem& item) {
  // The anchor carries the name in the row's stored form.
  return std::make_unique<TStringAnchor>(item.GetStr(kUserName));
}

void TUsersPage::GotoAnchor(const TAnchor* anchor) {
  const auto* a = dynamic_cast<const TStringAnchor*>(anchor);
  if (a == nullptr) return;
  GridWidget()->setFocus();
  // A link names the user as it is shown; the grid keeps the stored form.
  if (!Grid().FindRow(kUserName, a->Text()))
    Grid().FindRow(kUserName, HostToAscii(platform::Utf8ToWide(a->Text())));
  // The focused item is notified even when neither lookup found a row.
  Grid().NotifyItemFocus();
}

}  // namespace quillon::pages

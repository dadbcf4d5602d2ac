/*
 * Shows the domains set on a list page. TDomainsPage loads each stored domain into a grid row,
 * saves rows back as record blocks, and deletes the names marked for deletion. TDomainPanel edits
 * the selected row's work copy over five tabs: LoadControls copies the work copy into the widgets,
 * StoreControls copies them back, and Validate stores first and then checks the name, driver and
 * ports. The group lists are filled only when the permissions tab is shown. Additional listening
 * pairs are kept as text per protocol in extra_pairs_ between load and store.
 */
#include "pages/mailboxes/domains_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "drivers/driver_registry.h"
#include "editing/containers/name_coding.h"
#include "editing/containers/packed_values.h"
#include "editing/containers/value_conversion.h"
#include "editing/frames/confirmation.h"
#include "editing/grid/inplace_editor.h"
#include "model/registry_sets.h"
#include "model/user.h"
#include "pages/general_options/address_ports.h"
#include "pages/general_options/proto_add_ports.h"
#include "pages/mailboxes/contents_box.h"
#include "pages/mailboxes/domain_rows.h"
#include "pages/mailboxes/group_lists.h"
#include "pages/mailboxes/qt_text.h"
#include "pages/mailboxes/quotas.h"
#include "pages/mailboxes/record_dialogs.h"

namespace quillon::pages {
namespace {

// The rows of the "Protocols" tab: every protocol but HTTP and HTTPS, which keep what they have.
struct TProtocolCaption {
  // The protocol's place in kProtocols and the key of its sub-container in the row.
  int index;
  const char* caption;
};
// Indexes 6 and 7 have no row here, so their enabled state, address and port are never loaded into
// or stored from widgets.
constexpr TProtocolCaption kProtocolRows[] = {
    {0, "POP3"},  {1, "POP3S"}, {2, "SMTP"},    {3, "SMTPS"},    {4, "IMAP"},
    {5, "IMAPS"}, {8, "ODMR"},  {9, "Control"}, {10, "Pass Ch"},
};

// Caption i stands for bit i of the access value that TextToAccess and AccessToText convert.
const char* const kRightCaptions[7] = {
    "(A) &Administer",
    "(u) Broadcast To &Users",
    "(a) Broadcast To A&liases",
    "(m) Broadcast To &Mail-lists",
    "(E) Allow &ETRN command",
    "(O) Allow A&TRN (ODMR) command",
    "(S) Train Anti-&Spam plugins",
};

// The order the panels are added to type_panels_ in MakePropertiesTab, with the empty backup page
// first.
enum TTypePanel { kBackupPanel = 0, kOrdinaryPanel, kEtrnPanel, kRedirectPanel };

QLineEdit* AddEdit(QFormLayout* form, const char* caption, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  form->addRow(QString::fromUtf8(caption), edit);
  return edit;
}

// A page of the type panels, with its form.
std::pair<QWidget*, QFormLayout*> AddPanel(QStackedWidget* panels) {
  auto* panel = new QWidget(panels);
  auto* form = new QFormLayout(panel);
  form->setContentsMargins(0, 0, 0, 0);
  panels->addWidget(panel);
  return {panel, form};
}

// Trims the edit's text, then stores its display form in the wide slot and the ASCII form made by
// to_ascii in the string slot of the same key.
void SetWideAndAscii(TSepDataContainer& c, int32_t key, const QLineEdit* edit,
                     std::string (*to_ascii)(std::u16string_view)) {
  const std::u16string wide = ToWide(edit->text().trimmed());
  c.SetWide(key, wide);
  c.SetStr(key, to_ascii(wide));
}

}  // namespace

// The quota tab's switches and values are watched like the other editors, so editing them marks
// the panel modified.
TDomainPanel::TDomainPanel(TDrivers& drivers) : drivers_(drivers) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tabs_ = new QTabWidget(this);
  layout->addWidget(tabs_);
  properties_tab_ = MakePropertiesTab();
  protocols_tab_ = MakeProtocolsTab();
  permissions_tab_ = MakePermissionsTab();
  advanced_tab_ = MakeAdvancedTab();
  quotas_ = new TQuotaTab(tabs_);
  tabs_->addTab(properties_tab_, QStringLiteral("Properties"));
  tabs_->addTab(protocols_tab_, QStringLiteral("Protocols"));
  tabs_->addTab(permissions_tab_, QStringLiteral("Permissions"));
  tabs_->addTab(advanced_tab_, QStringLiteral("Advanced"));
  tabs_->addTab(quotas_, QStringLiteral("Quotas"));
  for (int i = 0; i < kQuotaCount; ++i) {
    WatchChanges(quotas_->Switch(i));
    WatchChanges(quotas_->Value(i));
  }
  // The permissions lists are filled the first time that tab is shown after each load, not
  // together with the other controls.
  connect(tabs_, &QTabWidget::currentChanged, this, [this] {
    if (tabs_->currentWidget() == permissions_tab_ && !groups_filled_) FillGroupLists();
  });
  // One slot per protocol, including those without a row on the tab.
  extra_pairs_.fill(std::string());
}

QWidget* TDomainPanel::MakePropertiesTab() {
  auto* tab = new QWidget(tabs_);
  auto* form = new QFormLayout(tab);
  name_ = AddEdit(form, "&Name:", tab);
  comment_ = AddEdit(form, "&Comment:", tab);
  type_ = new QComboBox(tab);
  // The combo index equals the stored domain type, 0 to 3.
  for (int t = 0; t < 4; ++t) type_->addItem(FromStored(DomainTypeName(t)));
  form->addRow(QStringLiteral("Domain &Type:"), type_);
  type_panels_ = new QStackedWidget(tab);
  type_panels_->addWidget(new QWidget(type_panels_));  // a backup domain has nothing more

  auto [ordinary, ordinary_form] = AddPanel(type_panels_);
  admin_aliases_ = AddEdit(ordinary_form, "Admin a&liases:", ordinary);
  admin_email_ = AddEdit(ordinary_form, "Admin e-&mail:", ordinary);

  auto [etrn, etrn_form] = AddPanel(type_panels_);
  etrn_masks_ = AddEdit(etrn_form, "&ETRN IP Masks:", etrn);
  atrn_masks_ = AddEdit(etrn_form, "&ATRN IP Masks:", etrn);
  etrn_auth_ = new QCheckBox(QStringLiteral("Authentication re&quired for ETRN command"), etrn);
  etrn_ = new QCheckBox(QStringLiteral("Enable ETRN c&ommand"), etrn);
  atrn_ = new QCheckBox(QStringLiteral("Enable ATRN co&mmand"), etrn);
  etrn_form->addRow(etrn_auth_);
  etrn_form->addRow(etrn_);
  etrn_form->addRow(atrn_);

  auto [redirect, redirect_form] = AddPanel(type_panels_);
  redirect_ = AddEdit(redirect_form, "&Redirect to Host:", redirect);
  redirect_host_ = AddEdit(redirect_form, "Replace &Hostname with:", redirect);
  form->addRow(type_panels_);

  for (QWidget* w : std::initializer_list<QWidget*>{
           name_, comment_, type_, admin_aliases_, admin_email_, etrn_masks_, atrn_masks_,
           etrn_auth_, etrn_, atrn_, redirect_, redirect_host_})
    WatchChanges(w);
  connect(type_, &QComboBox::currentIndexChanged, this, [this] { TypeChanged(); });
  return tab;
}

QWidget* TDomainPanel::MakeProtocolsTab() {
  auto* tab = new QWidget(tabs_);
  auto* grid = new QGridLayout(tab);
  const char* const headers[] = {"Protocol", "Enable", "IP Address", "Port"};
  for (int c = 0; c < 4; ++c)
    grid->addWidget(new QLabel(QString::fromLatin1(headers[c]), tab), 0, c);
  // Widths are counted in digits of the current font so they scale with it.
  const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
  int line = 1;
  for (const TProtocolCaption& p : kProtocolRows) {
    TProtocolRow row;
    row.index = p.index;
    grid->addWidget(new QLabel(QString::fromLatin1(p.caption), tab), line, 0);
    row.enabled = new QCheckBox(tab);
    row.enabled->setAccessibleName(QString::fromLatin1(p.caption));
    row.address = new QLineEdit(tab);
    // Fifteen characters hold the longest dotted address, 255.255.255.255.
    row.address->setMaxLength(15);
    row.address->setMinimumWidth(digit * 18);
    row.address->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9. ]*")), row.address));
    row.port = new QLineEdit(tab);
    row.port->setMaxLength(5);
    row.port->setMaximumWidth(digit * 9);
    row.port->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), row.port));
    row.extra = new QPushButton(QStringLiteral("+"), tab);
    row.extra->setMaximumWidth(digit * 5);
    row.extra->setAccessibleName(QStringLiteral("Additional ports of ") + p.caption);
    grid->addWidget(row.enabled, line, 1);
    grid->addWidget(row.address, line, 2);
    grid->addWidget(row.port, line, 3);
    grid->addWidget(row.extra, line, 4);
    WatchChanges(row.enabled);
    WatchChanges(row.address);
    WatchChanges(row.port);
    protocol_rows_.push_back(row);
    ++line;
  }
  grid->setColumnStretch(5, 1);
  grid->setRowStretch(line, 1);
  for (const TProtocolRow& row : protocol_rows_) {
    connect(row.enabled, &QCheckBox::toggled, this, [this, row] { ProtocolToggled(row); });
    // Each change is rewritten into NormaliseAddressText's form. The setText inside re-enters this
    // slot, which then returns at once because the text is already normal. The selection is put
    // back and the cursor is clamped to the new length.
    connect(row.address, &QLineEdit::textChanged, this, [row](const QString& text) {
      const QString normal = FromStored(NormaliseAddressText(ToStored(text)));
      if (normal == text) return;
      const int cursor = row.address->cursorPosition();
      const int start = row.address->selectionStart();
      const int length = row.address->selectionLength();
      row.address->setText(normal);
      if (start >= 0) row.address->setSelection(start, length);
      row.address->setCursorPosition(std::min(cursor, static_cast<int>(normal.size())));
    });
    // Port text is replaced by ClampPortText's form; as with the address, the re-entered call sees
    // no change.
    connect(row.port, &QLineEdit::textChanged, this, [row](const QString& text) {
      const QString normal = FromStored(ClampPortText(ToStored(text)));
      if (normal != text) row.port->setText(normal);
    });
    connect(row.extra, &QPushButton::clicked, this, [this, row] { EditExtraPairs(row); });
  }
  return tab;
}

QWidget* TDomainPanel::MakePermissionsTab() {
  auto* tab = new QWidget(tabs_);
  auto* layout = new QHBoxLayout(tab);
  // groups_out_ lists groups without access and groups_in_ the granted ones, with their rights
  // text in column 1.
  groups_out_ = MakeGroupList(tab, {QStringLiteral("Name")});
  groups_in_ = MakeGroupList(tab, {QStringLiteral("Name"), QStringLiteral("Rights")});
  auto* buttons = new QVBoxLayout;
  add_group_ = new QPushButton(QStringLiteral("A&dd >"), tab);
  remove_group_ = new QPushButton(QStringLiteral("< &Remove"), tab);
  buttons->addStretch();
  buttons->addWidget(add_group_);
  buttons->addWidget(remove_group_);
  buttons->addStretch();
  auto* rights = new QGroupBox(QStringLiteral("Rights"), tab);
  auto* rights_layout = new QVBoxLayout(rights);
  for (int bit = 0; bit < 7; ++bit) {
    rights_[bit] = new QCheckBox(QString::fromUtf8(kRightCaptions[bit]), rights);
    rights_layout->addWidget(rights_[bit]);
    connect(rights_[bit], &QCheckBox::clicked, this, [this] { RightClicked(); });
  }
  layout->addWidget(groups_out_, 1);
  layout->addLayout(buttons);
  layout->addWidget(groups_in_, 1);
  layout->addWidget(rights);
  // The flag tells MoveSelectedGroups whether the moved groups are granted (Add) or taken away
  // (Remove).
  connect(add_group_, &QPushButton::clicked, this,
          [this] { MoveGroups(groups_out_, groups_in_, true); });
  connect(remove_group_, &QPushButton::clicked, this,
          [this] { MoveGroups(groups_in_, groups_out_, false); });
  connect(groups_in_, &QTreeWidget::itemSelectionChanged, this,
          [this] { GroupSelectionChanged(); });
  return tab;
}

QWidget* TDomainPanel::MakeAdvancedTab() {
  auto* tab = new QWidget(tabs_);
  auto* layout = new QVBoxLayout(tab);
  auto* unknown = new QGroupBox(QStringLiteral("Unknown users"), tab);
  auto* unknown_layout = new QGridLayout(unknown);
  reject_unknown_ = new QRadioButton(QStringLiteral("Re&ject unknown users"), unknown);
  unknown_remote_ = new QRadioButton(QStringLiteral("Treat unknown users as re&mote"), unknown);
  redirect_unknown_ = new QRadioButton(QStringLiteral("Redirect unknown users &to:"), unknown);
  unknown_redirect_ = new QLineEdit(unknown);
  unknown_layout->addWidget(reject_unknown_, 0, 0, 1, 2);
  unknown_layout->addWidget(unknown_remote_, 1, 0, 1, 2);
  unknown_layout->addWidget(redirect_unknown_, 2, 0);
  unknown_layout->addWidget(unknown_redirect_, 2, 1);
  layout->addWidget(unknown);

  // Depth 1 makes the referral picker offer domains, and a picked path is shown through
  // HostToUnicode.
  contents_ = new TContentsBox(drivers_, 1, HostToUnicode, tab);
  layout->addWidget(contents_);
  layout->addStretch();

  for (QWidget* w : std::initializer_list<QWidget*>{
           reject_unknown_, unknown_remote_, redirect_unknown_, unknown_redirect_,
           contents_->OwnContents(), contents_->ReferralContents(), contents_->DriverCombo(),
           contents_->ReferralEdit()})
    WatchChanges(w);
  // The redirect address is editable only while its radio button is checked.
  connect(redirect_unknown_, &QRadioButton::toggled, unknown_redirect_, &QLineEdit::setEnabled);
  return tab;
}

void TDomainPanel::TypeChanged() {
  // Maps the combo index to a panel: type 0 shows the ordinary panel, 1 the backup page, 2 the
  // ETRN panel and 3 the redirect panel. An empty combo (-1) is treated as type 0.
  static constexpr int kPanels[4] = {kOrdinaryPanel, kBackupPanel, kEtrnPanel, kRedirectPanel};
  const int type = std::max(type_->currentIndex(), 0);
  type_panels_->setCurrentIndex(kPanels[type]);
  // Only an ordinary domain keeps users of its own or refers to another's.
  contents_->SetApplicable(type == 0);
}

// A disabled protocol's address, port and extra-pairs button are greyed out; their values are
// kept.
void TDomainPanel::ProtocolToggled(const TProtocolRow& row) {
  const bool on = row.enabled->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(row.address), static_cast<QWidget*>(row.port),
                     static_cast<QWidget*>(row.extra)})
    w->setEnabled(on);
}

// The button shows "+" when the protocol has no additional pairs and three dots otherwise. The
// pairs appear as its tooltip, with CRLF line breaks turned into newlines.
void TDomainPanel::ShowExtraPairs(const TProtocolRow& row) {
  const std::string& pairs = extra_pairs_[row.index];
  if (pairs.empty()) {
    row.extra->setText(QStringLiteral("+"));
    row.extra->setToolTip(QString());
    return;
  }
  row.extra->setText(QString::fromUtf8("\u00B7\u00B7\u00B7"));
  QString hint = FromStored(pairs);
  hint.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  row.extra->setToolTip(hint);
}

// An injected extra_ports_editor, when set, replaces the dialog. The dialog gets the stored text
// parsed into its own pair type, and its result is formatted back to text. A cancelled edit
// changes nothing and does not mark the panel modified.
void TDomainPanel::EditExtraPairs(const TProtocolRow& row) {
  std::optional<std::string> edited;
  if (extra_ports_editor) {
    edited = extra_ports_editor(kProtocols[row.index].name, extra_pairs_[row.index], this);
  } else {
    TAddressPorts list;
    try {
      for (const quillon::TAddressPort& pair : ParseAddressPortList(extra_pairs_[row.index]))
        list.push_back({pair.address, pair.port});
    } catch (const std::runtime_error&) {
      // Pairs come from the dialog or the store, both in the form read here.
    }
    if (EditAdditionalPorts(this, QString::fromLatin1(kProtocols[row.index].name), list)) {
      std::vector<quillon::TAddressPort> pairs;
      for (const TAddressPort& entry : list) pairs.push_back({entry.address, entry.port});
      edited = FormatAddressPortList(pairs);
    }
  }
  if (!edited) return;
  extra_pairs_[row.index] = *edited;
  ShowExtraPairs(row);
  SetModified(true);
}

// Reads the stored list from the work copy, or an empty one when nothing is loaded. The lookup
// passed to FillGroupListsFrom returns a group's access from that list, or nullopt for a group not
// in it.
void TDomainPanel::FillGroupLists() {
  groups_filled_ = true;
  const std::vector<TGroupAccess> access = ReadGroupAccessList(
      WorkCopy() != nullptr ? WorkCopy()->GetBinary(kDomainGroups) : std::vector<uint8_t>{});
  FillGroupListsFrom(drivers_, groups_out_, groups_in_,
                     [&](int32_t group) -> std::optional<int32_t> {
                       for (const TGroupAccess& a : access)
                         if (a.group == group) return a.access;
                       return std::nullopt;
                     });
  UpdateGroupButtons();
  GroupSelectionChanged();
}

void TDomainPanel::MoveGroups(QTreeWidget* from, QTreeWidget* to, bool granted) {
  MoveSelectedGroups(from, to, granted);
  UpdateGroupButtons();
  SetModified(true);
}

// Each button is enabled only while its source list holds a group.
void TDomainPanel::UpdateGroupButtons() {
  add_group_->setEnabled(groups_out_->topLevelItemCount() > 0);
  remove_group_->setEnabled(groups_in_->topLevelItemCount() > 0);
}

// Shows the rights of the first selected granted group: bit i of TextToAccess's value checks box
// i. With nothing selected the boxes are cleared and disabled.
void TDomainPanel::GroupSelectionChanged() {
  const QList<QTreeWidgetItem*> selected = groups_in_->selectedItems();
  const std::string text = selected.isEmpty() ? std::string() : ToStored(selected.front()->text(1));
  const uint32_t bits = TextToAccess(text);
  for (int bit = 0; bit < 7; ++bit) {
    rights_[bit]->setEnabled(!selected.isEmpty());
    // Showing the rights is not a change.
    const QSignalBlocker quiet(rights_[bit]);
    rights_[bit]->setChecked((bits >> bit & 1u) != 0);
  }
}

// Rebuilds the access value from all seven boxes and writes its text to every selected granted
// group, so a multi-selection gets the same rights.
void TDomainPanel::RightClicked() {
  uint32_t bits = 0;
  for (int bit = 0; bit < 7; ++bit)
    if (rights_[bit]->isChecked()) bits |= 1u << bit;
  const QString text = FromStored(AccessToText(bits));
  for (QTreeWidgetItem* item : groups_in_->selectedItems()) item->setText(1, text);
  SetModified(true);
}

// loaded_name_ is the ASCII name the work copy held when editing began. Validate compares a
// changed name against it, and FindPortConflict skips the domain stored under it.
bool TDomainPanel::Edit(TSepDataContainer* record, TRefObject* set) {
  if (!TQtDetailsPanel::Edit(record, set)) return false;
  loaded_name_ = WorkCopy()->GetStr(kDomainName);
  // Where a domain's users live is fixed once it exists.
  contents_->SetChoosable(IsNew());
  return true;
}

void TDomainPanel::InitNew(TSepDataContainer& work_copy) {
  InitNewDomain(work_copy);
}

void TDomainPanel::LoadControls() {
  const TSepDataContainer& c = *WorkCopy();
  name_->setText(FromWide(c.GetWide(kDomainName)));
  comment_->setText(FromStored(c.GetStr(kDomainComment)));
  // A stored type outside 0 to 3 is clamped so the combo always has a selection.
  type_->setCurrentIndex(std::clamp(c.GetInt(kDomainType), 0, 3));
  admin_aliases_->setText(FromStored(c.GetStr(kDomainAdminAliases)));
  admin_email_->setText(FromWide(c.GetWide(kDomainAdminEmail)));
  redirect_->setText(FromWide(c.GetWide(kDomainRedirectHost)));
  redirect_host_->setText(FromWide(c.GetWide(kDomainRedirectHostName)));
  etrn_masks_->setText(FromStored(c.GetStr(kDomainEtrnMasks)));
  atrn_masks_->setText(FromStored(c.GetStr(kDomainAtrnMasks)));
  etrn_auth_->setChecked(c.GetBool(kDomainEtrnNeedsAuth));
  etrn_->setChecked(c.GetBool(kDomainEtrnEnabled));
  atrn_->setChecked(c.GetBool(kDomainAtrnEnabled));
  // Called directly because setCurrentIndex emits no signal when the index is unchanged, and the
  // panels must follow the type either way.
  TypeChanged();

  for (const TProtocolRow& row : protocol_rows_) {
    const TSepDataContainer* p = ProtocolOf(c, row.index);
    // A protocol without a sub-container shows as disabled with empty fields.
    row.enabled->setChecked(p != nullptr && p->GetBool(kProtocolEnabled));
    row.address->setText(p != nullptr ? FromStored(p->GetStr(kProtocolAddress)) : QString());
    row.port->setText(p != nullptr ? FromStored(p->GetStr(kProtocolPort)) : QString());
    ProtocolToggled(row);
  }
  // Every protocol's pairs are read, those without a row too, so StoreControls writes them back
  // unchanged.
  for (int i = 0; i < kProtocolCount; ++i) {
    const TSepDataContainer* p = ProtocolOf(c, i);
    extra_pairs_[i] = p != nullptr ? p->GetStr(kProtocolExtra) : std::string();
  }
  for (const TProtocolRow& row : protocol_rows_) ShowExtraPairs(row);

  // Reject is checked first as the default, and the following checks move the exclusive choice.
  // When both stored flags are set, the redirect choice wins.
  reject_unknown_->setChecked(true);
  if (c.GetBool(kDomainUnknownRemote)) unknown_remote_->setChecked(true);
  if (c.GetBool(kDomainUnknownRedirect)) redirect_unknown_->setChecked(true);
  unknown_redirect_->setText(FromWide(c.GetWide(kDomainUnknownRedirect)));
  unknown_redirect_->setEnabled(redirect_unknown_->isChecked());
  TGuid driver;
  // Own contents preselect the stored driver GUID when the row has one.
  contents_->Load(c.GetBool(kDomainReferralContents),
                  c.ReadGuid(kDomainDriver, driver) ? std::optional<TGuid>(driver) : std::nullopt,
                  FromWide(c.GetWide(kDomainReferral)));
  quotas_->Load(c);

  // Clearing the lists and the flag makes the permissions tab refill from this record. It is
  // filled at once when that tab is already showing, since no tab change will come.
  groups_filled_ = false;
  groups_out_->clear();
  groups_in_->clear();
  if (tabs_->currentWidget() == permissions_tab_) FillGroupLists();
}

void TDomainPanel::StoreControls() {
  TSepDataContainer& c = *WorkCopy();
  SetWideAndAscii(c, kDomainName, name_, HostToAscii);
  c.SetStr(kDomainComment, ToStored(comment_->text()));
  const int type = std::max(type_->currentIndex(), 0);
  c.SetInt(kDomainType, type);
  c.SetStr(kDomainType, DomainTypeName(type));
  c.SetStr(kDomainAdminAliases, ToStored(admin_aliases_->text()));
  SetWideAndAscii(c, kDomainAdminEmail, admin_email_, AddressToAscii);
  SetWideAndAscii(c, kDomainRedirectHost, redirect_, HostToAscii);
  SetWideAndAscii(c, kDomainRedirectHostName, redirect_host_, HostToAscii);
  SetWideAndAscii(c, kDomainUnknownRedirect, unknown_redirect_, AddressToAscii);
  c.SetStr(kDomainEtrnMasks, ToStored(etrn_masks_->text()));
  c.SetStr(kDomainAtrnMasks, ToStored(atrn_masks_->text()));
  c.SetBool(kDomainEtrnNeedsAuth, etrn_auth_->isChecked());
  c.SetBool(kDomainEtrnEnabled, etrn_->isChecked());
  c.SetBool(kDomainAtrnEnabled, atrn_->isChecked());
  c.SetBool(kDomainUnknownRemote, unknown_remote_->isChecked());
  c.SetBool(kDomainUnknownRedirect, redirect_unknown_->isChecked());
  for (const TProtocolRow& row : protocol_rows_) {
    TSepDataContainer& p = ProtocolOf(c, row.index);
    p.SetBool(kProtocolEnabled, row.enabled->isChecked());
    const std::string address = ToStored(row.address->text().trimmed());
    // An empty address is stored as the text "...", and its value is what TextToIp makes of that
    // text.
    p.SetStr(kProtocolAddress, address.empty() ? std::string("...") : address);
    p.SetInt(kProtocolAddress, static_cast<int32_t>(TextToIp(address.empty() ? "..." : address)));
    const std::string port = ToStored(row.port->text().trimmed());
    p.SetStr(kProtocolPort, port);
    p.SetInt(kProtocolPort, static_cast<int32_t>(TextToInt64(port)));
  }
  // Written for every protocol, which creates the sub-containers of protocols without a row.
  for (int i = 0; i < kProtocolCount; ++i) ProtocolOf(c, i).SetStr(kProtocolExtra, extra_pairs_[i]);
  c.SetBool(kDomainReferralContents, contents_->Referral());
  // A referral stores its target in both forms. Own contents store the chosen driver only when one
  // is selected; an unselected combo leaves any earlier GUID in place.
  if (contents_->Referral()) {
    SetWideAndAscii(c, kDomainReferral, contents_->ReferralEdit(), HostToAscii);
  } else if (const std::optional<TGuid> driver = contents_->Driver()) {
    c.SetGuid(kDomainDriver, *driver);
  }
  // Group access is written only when the lists were filled; otherwise the loaded bytes stay.
  if (groups_filled_) c.SetBinary(kDomainGroups, GroupAccessListBytes(GrantedGroups(groups_in_)));
  quotas_->Store(c);
}

void TDomainPanel::Fail(const std::string& message, QWidget* tab, QWidget* focus,
                        bool show_errors) {
  // Without show_errors a failure shows only in Validate's result. Otherwise the tab and field at
  // fault are brought up before the message.
  if (!show_errors) return;
  if (tab != nullptr) tabs_->setCurrentWidget(tab);
  if (focus != nullptr) focus->setFocus();
  Confirmations().Inform(message);
}

bool TDomainPanel::Validate(bool show_errors) {
  // An unchanged panel, or one with nothing loaded, passes without checks.
  if (!IsModified() || WorkCopy() == nullptr) return true;
  // Storing first makes every check read the current widget values.
  StoreControls();
  const TSepDataContainer& c = *WorkCopy();
  const std::string name = c.GetStr(kDomainName);
  std::optional<std::string> failure;
  QWidget* tab = properties_tab_;
  QWidget* focus = name_;
  if (name.empty()) {
    failure = "Name can't be empty";
  } else if (type_->currentIndex() == 0 && !contents_->Referral() && !contents_->Driver()) {
    failure = "Driver must be selected";
    tab = advanced_tab_;
    focus = contents_->DriverCombo();
  }
  auto* domains = dynamic_cast<TDomains*>(EditedSet());
  // Uniqueness is checked only for a new domain or a name changed other than in case. A clash
  // replaces any earlier failure and moves focus back to the name.
  if (domains != nullptr && !name.empty() &&
      (IsNew() || CompareTextNoCase(name, loaded_name_) != 0)) {
    TReadOperation read(*domains);
    if (domains->Exists(name)) {
      failure = "Name must be unique";
      tab = properties_tab_;
      focus = name_;
    }
  }
  // Ports are checked last and only when everything else passed. A new domain passes an empty
  // loaded name, so no stored domain is skipped.
  if (!failure && domains != nullptr) {
    failure = FindPortConflict(c, *domains, IsNew() ? std::string() : loaded_name_);
    tab = protocols_tab_;
    focus = nullptr;
  }
  if (!failure) return true;
  Fail(*failure, tab, focus, show_errors);
  return false;
}

// ---- The page ----

TDomainsPage::TDomainsPage(TDrivers& drivers, QWidget* parent)
    : TQtListPage(std::make_unique<TDomainPanel>(drivers), parent), drivers_(drivers) {
  GridWidget()->SetOddColoring(true);
}

// Null when the page's object is not a domains set; every caller here checks.
TDomains* TDomainsPage::Domains() const {
  return dynamic_cast<TDomains*>(Object());
}

// Adds three columns: name with links, type and comment. The type column edits through a combo
// whose labels are the type names and whose values 0 to 3 are the stored types, applied to every
// selected row.
void TDomainsPage::SetupColumns() {
  TDataGrid& grid = Grid();
  TDataColumn& name = grid.AddColumn();
  name.key = kDomainName;
  name.SetCaption(u"Name");
  name.SetWidth(150);
  name.image_index = 0;
  name.links = true;
  TDataColumn& type = grid.AddColumn();
  type.key = kDomainType;
  type.SetCaption(u"Type");
  type.SetWidth(100);
  std::vector<std::string> labels;
  for (int t = 0; t < 4; ++t) labels.push_back(DomainTypeName(t));
  type.SetEditor(std::make_unique<TComboEditor>(labels, std::vector<int32_t>{0, 1, 2, 3}));
  type.apply_to_selection = true;
  TDataColumn& comment = grid.AddColumn();
  comment.key = kDomainComment;
  comment.SetCaption(u"Comment");
  comment.SetWidth(250);
}

void TDomainsPage::SetObject(TRefObject* object) {
  TQtListPage::SetObject(object);
  // Marks left from an earlier object are dropped before the new set loads; rows are filled by
  // FillDomainRow in steps.
  deleted_.clear();
  LoadInSteps(Domains(), [](TCustomRecord& record, TDataItem& item) {
    FillDomainRow(static_cast<TDomain&>(record), item);
  });
}

// Stored rows are updated under the name they were loaded with, using a block without the users'
// driver. New rows are inserted, and the set's driver is the default when the row names none.
bool TDomainsPage::SaveItem(TDataItem& item) {
  TDomains* domains = Domains();
  if (domains == nullptr) return false;
  // The set's own driver, or TGuid{} when the set has none.
  const TGuid own_driver = domains->Driver() != nullptr ? domains->Driver()->DriverGuid() : TGuid{};
  const std::vector<uint8_t> block = DomainBlock(item, own_driver, item.Stored());
  const std::string name = item.GetStr(kDomainName);
  if (item.Stored()) {
    const std::string loaded = item.GetStr(kLoadedKeyKey);
    if (!domains->Update(block.data(), loaded)) return false;
    // After a rename the host is told and the row's loaded key moves to the new name, so the next
    // save or delete finds it.
    if (loaded != name) {
      if (Host() != nullptr) Host()->DomainRenamed(loaded, name);
      item.SetStr(kLoadedKeyKey, name);
    }
    return true;
  }
  TRefHolder<TDomain> stored(domains->Insert(block.data()));
  if (!stored) return false;
  if (Host() != nullptr) Host()->DomainAdded(stored.get());
  // The loaded key comes from the inserted record's own name.
  item.SetStr(kLoadedKeyKey, stored->Name());
  item.SetStored(true);
  return true;
}

void TDomainsPage::DeleteItem(TDataItem& item) {
  // A row never saved has nothing on the server; a renamed one is known by its stored name.
  if (item.Stored()) deleted_.push_back(item.GetStr(kLoadedKeyKey));
}

void TDomainsPage::DeleteMarked() {
  TDomains* domains = Domains();
  const TDeletions deletions = TakeDeletions(deleted_, ask_delete_content, this);
  // Nothing is deleted when there is no set or when with_content tests false.
  if (domains == nullptr || !deletions.with_content) return;
  TWriteOperation write(*domains);
  for (size_t i = 0; i < deletions.names.size(); ++i) {
    const std::string& name = deletions.names[i];
    TRefHolder<TDomain> domain;
    {
      // The read lock covers only the lookup; a name no longer in the set is skipped.
      TReadOperation read(*domains);
      domain.reset(domains->Find(name));
    }
    if (!domain) continue;
    // A referral domain's users are another domain's.
    if (deletions.WithContent(i) && !domain->IsReferral()) {
      TRefHolder<TUsers> users(domain->OpenUsers());
      if (users) {
        TWriteOperation clear(*users);
        users->Clear();
      }
    }
    // The held reference is released before the domain is deleted by name.
    domain.reset();
    // The host hears only of deletions that succeeded.
    if (domains->Delete(name) && Host() != nullptr) Host()->DomainDeleted(name);
  }
}

bool TDomainsPage::Apply() {
  // Marked deletions run before the base class saves the rows.
  DeleteMarked();
  return TQtListPage::Apply();
}

std::unique_ptr<TAnchor> TDomainsPage::AnchorOf(const TDataItem& item) {
  // A row's anchor is its domain name; GotoAnchor finds the row by that same key.
  return std::make_unique<TStringAnchor>(item.GetStr(kDomainName));
}

void TDomainsPage::GotoAnchor(const TAnchor* anchor) {
  const auto* a = dynamic_cast<const TStringAnchor*>(anchor);
  // Anchors of any other type are ignored.
  if (a == nullptr) return;
  GridWidget()->setFocus();
  Grid().FindRow(kDomainName, a->Text());
}

}  // namespace quillon::pages

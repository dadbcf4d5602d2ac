/*
 * Builds the options page that chooses how outgoing mail reaches the next host, DNS look-up or a
 * relay server, plus a second tab that edits the conditional relay rules. The constructor lays out
 * group boxes, binds the kRows table into three forms chosen by each row's place, then adds the
 * relay password and a "..." button beside the DNS host field. ReadExtra, WriteExtra and ShowExtra
 * carry the radio choice and the relay rules between the options and the widgets, and
 * UpdateEnabling switches tagged widgets on or off to follow the radio buttons and the
 * authentication check. On the relay tab the list mirrors relays_: ShowRelayList rebuilds it under
 * filling_, selection fills the edits, and Add or Replace go through RelayFieldsFromEdits, which
 * checks the port first.
 */
#include "pages/service_options/dns_page.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "editing/containers/name_coding.h"
#include "editing/frames/confirmation.h"
#include "editing/frames/password_option.h"
#include "foundation/password_encoding.h"
#include "model/options.h"
#include "platform/codepage.h"

namespace quillon::pages::service {
namespace {

// Indexes the forms array in the constructor; kPlaces is that array's size, and each row's place
// names the form it is put in.
enum Place { kDns, kUdp, kRelay, kPlaces };
// Tags group widgets so UpdateEnabling switches them together: kDnsTag follows the look-up button,
// kRelayTag the relay button, and kAuthTag needs relay mode and the authentication check both.
enum Tag { kDnsTag = 1, kRelayTag, kAuthTag };
// Rows of the table that the page's logic reaches.
enum Row { kDnsHostRow, kConnTypeRow = 6, kPortRow, kNeedAuthRow };

// The order here must keep the Row indices true: DNSHost is 0, RSP_ConnType 6, RSP_Port 7 and
// RSP_NeedAuth 8, so inserting or moving a row shifts which controls_ entries the page reads.
const TOptionRow kRows[] = {
    TextRow("DNS &IP addresses:", kDnsSection, "DNSHost", "", kDns, kDnsTag),
    NumberRow("Max DNS &Cache:", kDnsSection, "MaxDNSCache", 1024, kDns, kDnsTag),
    NumberRow("&Timeout (seconds):", kDnsSection, "UDP_DNS_Timeout", 30000, kUdp, kDnsTag,
              &MsToSeconds),
    NumberRow("&Max Tries:", kDnsSection, "UDP_DNS_MaxTries", 3, kUdp, kDnsTag),
    NumberRow("Answering &Port:", kDnsSection, "UDP_DNS_Port", 12000, kUdp, kDnsTag),
    TextRow("Relay &Server:", kDnsSection, "RSP_Server", "", kRelay, kRelayTag, &HostConverter),
    ComboRow("Connection:", kDnsSection, "RSP_ConnType", 0, ConnectionTypes(), kRelay, kRelayTag),
    NumberRow("P&ort:", kDnsSection, "RSP_Port", 25, kRelay, kRelayTag),
    CheckRow("Authenticate on Server", kDnsSection, "RSP_NeedAuth", true, kRelay, kRelayTag),
    ComboRow("&Authentication Type:", kDnsSection, "RSP_AuthType", 0, AuthenticationTypes(), kRelay,
             kAuthTag),
    TextRow("&User Name:", kDnsSection, "RSP_UserName", "", kRelay, kAuthTag, &AddressConverter),
};

// Turns the UTF-16 text from HostToUnicode, AddressToUnicode and the relay columns into a QString.
QString Q(const std::u16string& text) {
  return QString::fromStdU16String(text);
}

// Puts a button at the right of a form's field.
void AddBesideField(QFormLayout* form, QWidget* field, QWidget* button) {
  // A form row has one field cell, so the row is taken out and inserted again with a horizontal
  // layout holding the field (stretch 1) and the button; the field must sit in a row that has a
  // label.
  int row = 0;
  QFormLayout::ItemRole role;
  form->getWidgetPosition(field, &row, &role);
  QFormLayout::TakeRowResult taken = form->takeRow(row);
  auto* line = new QHBoxLayout;
  line->addWidget(field, 1);
  line->addWidget(button);
  form->insertRow(row, taken.labelItem->widget(), line);
  // takeRow leaves the old layout items to the caller; deleting them frees only the items, while
  // the label and field widgets live on in the new row.
  delete taken.labelItem;
  delete taken.fieldItem;
}

// Items keep their order, so a combo index is the position in the list, which is what UsualPort
// and the relay fields store.
QComboBox* Combo(QWidget* parent, const std::vector<std::string>& items) {
  auto* combo = new QComboBox(parent);
  for (const std::string& item : items) combo->addItem(QString::fromStdString(item));
  return combo;
}

}  // namespace

std::vector<std::string> ConnectionTypes() {
  return {"Regular", "Secure to regular port (STARTTLS)", "Secure to dedicated port (SSL/TLS)"};
}

std::vector<std::string> AuthenticationTypes() {
  return {"Plain text", "Digest MD5", "CRAM MD5", "NTLM (MSN)"};
}

// Index 2 is the dedicated SSL/TLS entry of ConnectionTypes, so it gives 465; 0 (regular) and 1
// (STARTTLS) both give 25.
int UsualPort(int connection_type) {
  return connection_type == 2 ? 465 : 25;
}

std::span<const TOptionRow> TDnsOptionsPage::Rows() {
  return kRows;
}

TDnsOptionsPage::TDnsOptionsPage(TRefHolder<TOptions> options, QWidget* parent,
                                 TEditDnsList edit_list)
    : TServicePage(std::move(options), parent), edit_list_(std::move(edit_list)) {
  // AddTab's page is expected to carry a QVBoxLayout, which the static_cast relies on.
  QWidget* common = AddTab(QStringLiteral("Common"));
  auto* common_layout = static_cast<QVBoxLayout*>(common->layout());
  lookup_ = new QRadioButton(QStringLiteral("Use DNS &Lookup"), common);
  relay_ = new QRadioButton(QStringLiteral("Use &Relay Server"), common);
  lookup_->setObjectName(QString::fromLatin1(kUseDnsLookupKey));
  QFormLayout* forms[kPlaces];
  auto* dns_box = new QGroupBox(common);
  auto* dns_layout = new QVBoxLayout(dns_box);
  forms[kDns] = new QFormLayout;
  dns_layout->addLayout(forms[kDns]);
  auto* udp_box = new QGroupBox(QStringLiteral("UDP DNS Parameters"), dns_box);
  // Tagging the whole box disables every UDP field at once when look-up is off.
  SetWidgetTag(udp_box, kDnsTag);
  forms[kUdp] = new QFormLayout(udp_box);
  dns_layout->addWidget(udp_box);
  auto* relay_box = new QGroupBox(common);
  forms[kRelay] = new QFormLayout(relay_box);
  common_layout->addWidget(lookup_);
  common_layout->addWidget(dns_box);
  common_layout->addWidget(relay_);
  common_layout->addWidget(relay_box);
  common_layout->addStretch(1);

  // controls_ holds one control per kRows entry in the same order, so the Row enum indexes it; any
  // change calls Follow.
  controls_ = BindRows(
      *this, kRows, [&forms](int place) { return forms[place]; }, [this] { Follow(); });
  // The password is not a table row; added after BindRows it lands below User Name, and its label
  // is tagged too so both disable with the other authentication fields.
  auto* password = new QLineEdit(relay_box);
  forms[kRelay]->addRow(QStringLiteral("Pass&word:"), password);
  SetWidgetTag(password, kAuthTag);
  SetWidgetTag(forms[kRelay]->labelForField(password), kAuthTag);
  AddPassword(password, kDnsSection, "RSP_UserPass");

  dns_list_ = new QPushButton(QStringLiteral("..."), dns_box);
  dns_list_->setToolTip(QStringLiteral("DNS server list"));
  SetWidgetTag(dns_list_, kDnsTag);
  AddBesideField(forms[kDns], controls_[kDnsHostRow].control, dns_list_);
  connect(dns_list_, &QPushButton::clicked, this, [this] { EditDnsList(); });

  // Follow on either radio button re-runs the enabling, since look-up and relay fields exclude
  // each other.
  for (QRadioButton* button : {lookup_, relay_}) {
    connect(button, &QRadioButton::clicked, this, [this] { Follow(); });
  }
  // Choosing another connection type proposes its usual port.
  auto* conn_type = static_cast<QComboBox*>(controls_[kConnTypeRow].control);
  auto* port = static_cast<QLineEdit*>(controls_[kPortRow].control);
  // activated fires only on a user's choice, not on setCurrentIndex, so loading stored options
  // never overwrites a stored port.
  connect(conn_type, &QComboBox::activated, this,
          [port](int index) { port->setText(QString::number(UsualPort(index))); });

  BuildRelayTab(AddTab(QStringLiteral("Multi-relay")));
}

// Column 0 holds the enabled check box; columns 1 to 4 show relays_.ColumnText for the same column
// numbers.
void TDnsOptionsPage::BuildRelayTab(QWidget* tab) {
  auto* layout = static_cast<QVBoxLayout*>(tab->layout());
  tab_.list = new QTreeWidget(tab);
  tab_.list->setRootIsDecorated(false);
  tab_.list->setColumnCount(5);
  tab_.list->setHeaderLabels({QString(), QStringLiteral("MAIL FROM"), QStringLiteral("RCPT TO"),
                              QStringLiteral("Server:Port"), QStringLiteral("User Name")});
  // A header click sorts through SortRelays, which keeps its own column and direction, so the
  // view's indicator stays hidden.
  tab_.list->header()->setSectionsClickable(true);
  tab_.list->header()->setSortIndicatorShown(false);
  tab_.list->setColumnWidth(0, 28);
  for (int column = 1; column < 5; ++column) tab_.list->setColumnWidth(column, 150);
  layout->addWidget(tab_.list, 1);

  auto* form = new QFormLayout;
  layout->addLayout(form);
  tab_.mail_from = new QLineEdit(tab);
  tab_.rcpt_to = new QLineEdit(tab);
  tab_.server = new QLineEdit(tab);
  tab_.conn_type = Combo(tab, ConnectionTypes());
  tab_.port = new QLineEdit(tab);
  // The validator allows digits only; RelayFieldsFromEdits still checks the 0 to 65535 range.
  AcceptDigitsOnly(tab_.port);
  tab_.need_auth = new QCheckBox(QStringLiteral("Authenticate on Server"), tab);
  tab_.auth_type = Combo(tab, AuthenticationTypes());
  tab_.user_name = new QLineEdit(tab);
  tab_.user_pass = new QLineEdit(tab);
  tab_.user_pass->setEchoMode(QLineEdit::Password);
  form->addRow(QStringLiteral("MAIL FROM:"), tab_.mail_from);
  form->addRow(QStringLiteral("RCPT TO:"), tab_.rcpt_to);
  form->addRow(QStringLiteral("Relay &Server:"), tab_.server);
  form->addRow(QStringLiteral("Connection:"), tab_.conn_type);
  form->addRow(QStringLiteral("P&ort:"), tab_.port);
  form->addRow(tab_.need_auth);
  form->addRow(QStringLiteral("&Authentication Type:"), tab_.auth_type);
  form->addRow(QStringLiteral("&User Name:"), tab_.user_name);
  form->addRow(QStringLiteral("Pass&word:"), tab_.user_pass);

  auto* buttons = new QHBoxLayout;
  layout->addLayout(buttons);
  tab_.add = new QPushButton(QStringLiteral("A&dd"), tab);
  tab_.replace = new QPushButton(QStringLiteral("Re&place"), tab);
  tab_.remove = new QPushButton(QStringLiteral("D&elete"), tab);
  buttons->addStretch(1);
  for (QPushButton* button : {tab_.add, tab_.replace, tab_.remove}) buttons->addWidget(button);

  connect(tab_.conn_type, &QComboBox::activated, this,
          [this](int index) { tab_.port->setText(QString::number(UsualPort(index))); });
  connect(tab_.need_auth, &QAbstractButton::toggled, this, [this] { UpdateRelayEnabling(); });
  connect(tab_.add, &QPushButton::clicked, this, [this] { AddRelay(); });
  connect(tab_.replace, &QPushButton::clicked, this, [this] { ReplaceRelay(); });
  connect(tab_.remove, &QPushButton::clicked, this, [this] { DeleteRelay(); });
  connect(tab_.list, &QTreeWidget::itemSelectionChanged, this, [this] { SelectedRowChanged(); });
  connect(tab_.list, &QTreeWidget::itemChanged, this,
          [this](QTreeWidgetItem* item, int column) { RelayItemChanged(item, column); });
  connect(tab_.list->header(), &QHeaderView::sectionClicked, this,
          [this](int column) { SortRelays(column); });
}

void TDnsOptionsPage::ReadExtra(TOptions& options) {
  // Look-up is the choice when the key is absent.
  use_lookup_ = options.ReadBool(kDnsSection, kUseDnsLookupKey, true);
  relays_.Load(options);
}

bool TDnsOptionsPage::WriteExtra(TOptions& options) {
  const bool lookup = lookup_->isChecked();
  // use_lookup_ changes only on a successful write, so OwnExtraModified still reports the choice
  // after a failed one; the relay rules are written even if this write failed.
  bool written = options.WriteBool(kDnsSection, kUseDnsLookupKey, lookup);
  if (written) use_lookup_ = lookup;
  if (!relays_.Write(options)) written = false;
  return written;
}

void TDnsOptionsPage::ShowExtra() {
  (use_lookup_ ? lookup_ : relay_)->setChecked(true);
  // Revert drops unsaved relay edits, and the reset sort column makes the next header click sort
  // ascending.
  relays_.Revert();
  sort_column_ = -1;
  ShowRelayList(relays_.Rules().empty() ? -1 : 0);
}

bool TDnsOptionsPage::OwnExtraModified() {
  return lookup_->isChecked() != use_lookup_ || relays_.Changed();
}

void TDnsOptionsPage::UpdateEnabling() {
  const bool lookup = lookup_->isChecked();
  const bool auth = static_cast<QAbstractButton*>(controls_[kNeedAuthRow].control)->isChecked();
  EnableTagged(kDnsTag, lookup);
  EnableTagged(kRelayTag, !lookup);
  // With look-up on, every authentication field is disabled whatever the check box says.
  EnableTagged(kAuthTag, !lookup && auth);
}

void TDnsOptionsPage::EditDnsList() {
  // With no editor function given, the button does nothing; otherwise the field takes whatever
  // text the editor returns.
  if (!edit_list_) return;
  auto* edit = static_cast<QLineEdit*>(controls_[kDnsHostRow].control);
  const std::string text = edit_list_(this, edit->text().toStdString());
  edit->setText(QString::fromStdString(text));
}

int TDnsOptionsPage::SelectedRelay() const {
  QTreeWidgetItem* item = tab_.list->currentItem();
  // A current item that is not selected counts as no selection (-1).
  if (item == nullptr || !item->isSelected()) return -1;
  return tab_.list->indexOfTopLevelItem(item);
}

void TDnsOptionsPage::ShowRelayList(int select) {
  // Clearing, adding items and setting check states fire selection and itemChanged signals;
  // filling_ makes their handlers ignore the rebuild.
  filling_ = true;
  tab_.list->clear();
  for (size_t row = 0; row < relays_.Rules().size(); ++row) {
    auto* item = new QTreeWidgetItem(tab_.list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, relays_.Rules()[row].Enabled() ? Qt::Checked : Qt::Unchecked);
    for (int column = 1; column < 5; ++column) {
      item->setText(column, Q(relays_.ColumnText(row, column)));
    }
  }
  filling_ = false;
  // Setting the current item fires the selection handler, which fills the edits; a negative or
  // out-of-range select clears them instead.
  if (select >= 0 && select < tab_.list->topLevelItemCount()) {
    tab_.list->setCurrentItem(tab_.list->topLevelItem(select));
  } else {
    ShowRelayRow(-1);
  }
  UpdateRelayEnabling();
}

void TDnsOptionsPage::ShowRelayRow(int row) {
  TRelayFields fields;
  // Row -1 shows a default TRelayFields, blanking the edits.
  if (row >= 0) fields = relays_.Rules()[static_cast<size_t>(row)].Fields();
  tab_.mail_from->setText(QString::fromStdString(fields.mail_from));
  tab_.rcpt_to->setText(QString::fromStdString(fields.rcpt_to));
  tab_.server->setText(Q(HostToUnicode(fields.server)));
  tab_.conn_type->setCurrentIndex(fields.conn_type);
  tab_.port->setText(QString::number(fields.port));
  tab_.need_auth->setChecked(fields.need_auth);
  tab_.auth_type->setCurrentIndex(fields.auth_type);
  tab_.user_name->setText(Q(AddressToUnicode(fields.user_name)));
  // Never shown: the placeholder while the rule holds a password. One that does not decode is
  // not shown either (the edit stays empty) and is kept until a new one is typed.
  tab_.user_pass->setText(HoldsPassword(fields.user_pass, TPasswordEncoding::kStored)
                              ? Q(std::u16string(kPasswordPlaceholder))
                              : QString());
  UpdateRelayEnabling();
}

void TDnsOptionsPage::SelectedRowChanged() {
  if (filling_) return;
  ShowRelayRow(SelectedRelay());
  UpdateRelayEnabling();
}

void TDnsOptionsPage::RelayItemChanged(QTreeWidgetItem* item, int column) {
  // Only the check box in column 0 changes the rule; making the item current then shows its fields
  // in the edits.
  if (filling_ || column != 0) return;
  const int row = tab_.list->indexOfTopLevelItem(item);
  if (row < 0) return;
  relays_.SetEnabled(static_cast<size_t>(row), item->checkState(0) == Qt::Checked);
  tab_.list->setCurrentItem(item);
}

std::optional<TRelayFields> TDnsOptionsPage::RelayFieldsFromEdits() {
  bool number = false;
  // Text is trimmed, so " 25 " passes, while "abc" or 70000 shows the message, focuses the port
  // and yields nothing.
  const int port = tab_.port->text().trimmed().toInt(&number);
  if (!number || port < 0 || port > 65535) {
    Confirmations().Inform(kInvalidPort);
    tab_.port->setFocus();
    return std::nullopt;
  }
  TRelayFields fields;
  fields.mail_from = tab_.mail_from->text().toStdString();
  fields.rcpt_to = tab_.rcpt_to->text().toStdString();
  fields.server = HostToAscii(tab_.server->text().toStdU16String());
  fields.conn_type = tab_.conn_type->currentIndex();
  fields.port = port;
  fields.need_auth = tab_.need_auth->isChecked();
  fields.auth_type = tab_.auth_type->currentIndex();
  fields.user_name = AddressToAscii(tab_.user_name->text().toStdU16String());
  const int selected = SelectedRelay();
  // The stored password of the selected rule, empty when nothing is selected; Add with a row
  // selected therefore starts from that row's password.
  const std::string shown =
      selected >= 0 ? relays_.Rules()[static_cast<size_t>(selected)].Text(kRelayUserPass) : "";
  const std::u16string typed = tab_.user_pass->text().toStdU16String();
  const bool shown_placeholder = HoldsPassword(shown, TPasswordEncoding::kStored);
  // Unchanged means the placeholder is still there, or the edit is empty while the rule had no
  // decodable password; an empty edit over a shown placeholder means the password was cleared, so
  // the empty text is encrypted.
  const bool unchanged = typed == kPasswordPlaceholder || (typed.empty() && !shown_placeholder);
  fields.user_pass = unchanged ? shown : EncryptPassword(platform::WideToAnsi(typed));
  return fields;
}

void TDnsOptionsPage::AddRelay() {
  std::optional<TRelayFields> fields = RelayFieldsFromEdits();
  if (!fields) return;
  // Add returns the new rule's index, which the rebuilt list selects.
  ShowRelayList(static_cast<int>(relays_.Add(*fields)));
}

void TDnsOptionsPage::ReplaceRelay() {
  const int row = SelectedRelay();
  if (row < 0) return;
  std::optional<TRelayFields> fields = RelayFieldsFromEdits();
  if (!fields) return;
  relays_.Replace(static_cast<size_t>(row), *fields);
  ShowRelayList(row);
}

void TDnsOptionsPage::DeleteRelay() {
  const int row = SelectedRelay();
  if (row < 0) return;
  // Whatever row Delete returns is selected; a negative or out-of-range one leaves the edits
  // blank.
  ShowRelayList(relays_.Delete(static_cast<size_t>(row)));
}

void TDnsOptionsPage::SortRelays(int column) {
  // Clicking the same column flips the direction, a new column starts ascending: column 2
  // ascending, column 2 again descending, column 3 ascending.
  sort_descending_ = column == sort_column_ ? !sort_descending_ : false;
  sort_column_ = column;
  relays_.Sort(column, sort_descending_);
  ShowRelayList(relays_.Rules().empty() ? -1 : 0);
}

void TDnsOptionsPage::UpdateRelayEnabling() {
  const bool selected = SelectedRelay() >= 0;
  // Replace and Delete need a selected rule; the authentication fields follow only the check box.
  tab_.replace->setEnabled(selected);
  tab_.remove->setEnabled(selected);
  tab_.auth_type->setEnabled(tab_.need_auth->isChecked());
  tab_.user_name->setEnabled(tab_.need_auth->isChecked());
  tab_.user_pass->setEnabled(tab_.need_auth->isChecked());
}

}  // namespace quillon::pages::service

/*
 * Implements the modal dialog that edits a list of address and port pairs, and the call that runs
 * it. The tree shows one row per pair, and selecting a row copies it into the two edits. Add,
 * Replace and Delete turn the edits back into rows through Entered, which parses both edits and
 * informs the administrator of the first bad one. While typing, each edit's text is rewritten
 * through the address normaliser or the port clamp, keeping caret and selection. On OK, Rows
 * rebuilds the caller's list from the rows' shown text.
 */
#include "pages/general_options/proto_add_ports.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "editing/frames/confirmation.h"

namespace quillon::pages {
namespace {

// Messages shown by Entered, checked in this order: a bad address stops it before the port is
// read.
constexpr char kInvalidAddress[] = "Invalid address format";
constexpr char kInvalidPort[] = "Invalid port format";

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

// Replaces an edit's text, keeping the caret and the selection where they were.
void Rewrite(QLineEdit* edit, const QString& text) {
  // Read before setText, which moves the caret to the end and drops the selection.
  const int caret = edit->cursorPosition();
  const int start = edit->selectionStart();
  const int length = edit->selectionLength();
  edit->setText(text);
  // The selection is clamped into the new text: start 2 and length 2 in a text cut to 3 characters
  // keep start 2 and length 1.
  if (start >= 0 && length > 0) {
    edit->setSelection(std::min<int>(start, text.size()),
                       std::min<int>(length, text.size() - std::min<int>(start, text.size())));
  } else {
    // A caret past the end, such as 5 in a 4-character text, goes to 4.
    edit->setCursorPosition(std::min<int>(caret, text.size()));
  }
}

}  // namespace

bool EditAdditionalPorts(QWidget* parent, const QString& title_prefix, TAddressPorts& list) {
  TfmProtoAddPorts dialog(title_prefix, list, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  // Rows are reread from the tree's text, not carried over from the input list.
  list = dialog.Rows();
  return true;
}

TfmProtoAddPorts::TfmProtoAddPorts(const QString& title_prefix, const TAddressPorts& list,
                                   QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(title_prefix + QStringLiteral(" - Additional Ports"));
  list_ = new QTreeWidget(this);
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("IP Address"), QStringLiteral("Port")});
  list_->setRootIsDecorated(false);
  // One selected row at a time, so Replace and Delete act on exactly the current row.
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);

  address_ = new QLineEdit(this);
  // Digits and dots, up to "255.255.255.255"; blanks are allowed and dropped.
  address_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9. ]*")), address_));
  // The validator only limits the characters; ParseAddressText judges the parts when a row is
  // entered.
  address_->setMaxLength(15);
  port_ = new QLineEdit(this);
  port_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), port_));
  auto* address_label = new QLabel(QStringLiteral("IP &Address:"), this);
  address_label->setBuddy(address_);
  auto* port_label = new QLabel(QStringLiteral("P&ort:"), this);
  port_label->setBuddy(port_);

  add_ = new QPushButton(QStringLiteral("A&dd"), this);
  replace_ = new QPushButton(QStringLiteral("&Replace"), this);
  delete_ = new QPushButton(QStringLiteral("De&lete"), this);
  // Not auto-default, so Enter in an edit does not press Add, Replace or Delete.
  for (QPushButton* button : {add_, replace_, delete_}) button->setAutoDefault(false);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

  auto* edits = new QFormLayout;
  edits->addRow(address_label, address_);
  edits->addRow(port_label, port_);
  auto* row_buttons = new QHBoxLayout;
  row_buttons->addWidget(add_);
  row_buttons->addWidget(replace_);
  row_buttons->addWidget(delete_);
  row_buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(edits);
  layout->addLayout(row_buttons);
  layout->addWidget(buttons);
  setTabOrder(list_, address_);
  setTabOrder(address_, port_);
  setTabOrder(port_, add_);
  setTabOrder(add_, replace_);
  setTabOrder(replace_, delete_);
  resize(360, 320);

  // Each edit is rewritten as it changes. The rewrite fires textChanged again, and that second
  // pass finds nothing left to change.
  connect(address_, &QLineEdit::textChanged, this, [this] { NormaliseAddress(); });
  connect(port_, &QLineEdit::textChanged, this, [this] { ClampPort(); });
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { RowSelected(); });
  connect(add_, &QPushButton::clicked, this, [this] { Add(); });
  connect(replace_, &QPushButton::clicked, this, [this] { Replace(); });
  connect(delete_, &QPushButton::clicked, this, [this] { Delete(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  for (const TAddressPort& entry : list) AddRow(entry);
  if (list_->topLevelItemCount() > 0) {
    // Selecting the first row fills the edits through RowSelected.
    SelectRow(0);
  } else {
    address_->clear();
    // An empty list starts with no address and port 0.
    port_->setText(QStringLiteral("0"));
  }
}

void TfmProtoAddPorts::SetRow(int row, const TAddressPort& entry) {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  item->setText(0, Text(RowAddressText(entry.address)));
  item->setText(1, QString::number(entry.port));
}

void TfmProtoAddPorts::AddRow(const TAddressPort& entry) {
  // The item is created empty and filled by SetRow, so its shown address always comes from
  // RowAddressText.
  list_->addTopLevelItem(new QTreeWidgetItem(list_));
  SetRow(list_->topLevelItemCount() - 1, entry);
}

void TfmProtoAddPorts::SelectRow(int row) {
  // Out-of-range rows are ignored, which also covers the empty list.
  if (row < 0 || row >= list_->topLevelItemCount()) return;
  list_->setCurrentItem(list_->topLevelItem(row));
  list_->topLevelItem(row)->setSelected(true);
}

void TfmProtoAddPorts::RowSelected() {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return;
  // Blanks in the shown address are removed so it fits the edit's 15-character limit.
  address_->setText(selected.front()->text(0).remove(QLatin1Char(' ')));
  port_->setText(selected.front()->text(1));
}

void TfmProtoAddPorts::NormaliseAddress() {
  const QString normal = Text(NormaliseAddressText(address_->text().toStdString()));
  // Only differing text is written back, which ends the textChanged loop that Rewrite starts.
  if (normal != address_->text()) Rewrite(address_, normal);
}

void TfmProtoAddPorts::ClampPort() {
  const QString clamped = Text(ClampPortText(port_->text().toStdString()));
  if (clamped != port_->text()) Rewrite(port_, clamped);
}

std::optional<TAddressPort> TfmProtoAddPorts::Entered() {
  // Both values come from the edits' text; nothing is taken from the selected row.
  const std::optional<uint32_t> address = ParseAddressText(address_->text().toStdString());
  if (!address) {
    Confirmations().Inform(kInvalidAddress);
    address_->setFocus();
    return std::nullopt;
  }
  const std::optional<uint16_t> port = ParsePortText(port_->text().toStdString());
  if (!port) {
    Confirmations().Inform(kInvalidPort);
    port_->setFocus();
    return std::nullopt;
  }
  return TAddressPort{*address, *port};
}

void TfmProtoAddPorts::Add() {
  const std::optional<TAddressPort> entry = Entered();
  if (!entry) return;
  AddRow(*entry);
  // The new row becomes current, so a following Replace changes it. Duplicate pairs are not
  // checked.
  SelectRow(list_->topLevelItemCount() - 1);
}

void TfmProtoAddPorts::Replace() {
  QTreeWidgetItem* current = list_->currentItem();
  // Without a current row, the edits are not even parsed.
  if (current == nullptr) return;
  const std::optional<TAddressPort> entry = Entered();
  if (!entry) return;
  SetRow(list_->indexOfTopLevelItem(current), *entry);
}

void TfmProtoAddPorts::Delete() {
  QTreeWidgetItem* current = list_->currentItem();
  if (current == nullptr) return;
  const int row = list_->indexOfTopLevelItem(current);
  // Deleting the item also takes it out of the tree.
  delete current;
  const int count = list_->topLevelItemCount();
  // Selects the row now at the same index, or the last row when the deleted one was last: with 3
  // rows, deleting index 2 selects 1.
  if (count > 0) SelectRow(std::min(row, count - 1));
}

TAddressPorts TfmProtoAddPorts::Rows() const {
  TAddressPorts rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list_->topLevelItem(i);
    // Text that no longer parses becomes 0 for the address or the port.
    rows.push_back({ParseAddressText(item->text(0).toStdString()).value_or(0),
                    ParsePortText(item->text(1).toStdString()).value_or(0)});
  }
  return rows;
}

}  // namespace quillon::pages

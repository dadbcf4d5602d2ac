#pragma once
// The additional ports dialog: edits an address-port list (address_ports.h) in a list of rows
// with an address and a port edit. The domain editor opens it for a domain's own listeners as
// the protocol settings do for the server's.

#include <QDialog>
#include <QString>

#include "pages/general_options/address_ports.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace quillon::pages {

// Opens the dialog modally, titled title_prefix + " - Additional Ports". True when the
// administrator pressed OK: the list then holds the rows in order. False otherwise, with the
// list unchanged.
bool EditAdditionalPorts(QWidget* parent, const QString& title_prefix, TAddressPorts& list);

class TfmProtoAddPorts : public QDialog {
 public:
  TfmProtoAddPorts(const QString& title_prefix, const TAddressPorts& list,
                   QWidget* parent = nullptr);

  // The rows in order, each address read as the Add button reads it.
  TAddressPorts Rows() const;

  QTreeWidget* List() const { return list_; }
  QLineEdit* AddressEdit() const { return address_; }
  QLineEdit* PortEdit() const { return port_; }
  QPushButton* AddButton() const { return add_; }
  QPushButton* ReplaceButton() const { return replace_; }
  QPushButton* DeleteButton() const { return delete_; }

 private:
  void AddRow(const TAddressPort& entry);
  void SetRow(int row, const TAddressPort& entry);
  void SelectRow(int row);
  // The edits' entry; nothing after telling the administrator what is wrong.
  std::optional<TAddressPort> Entered();
  void NormaliseAddress();
  void ClampPort();
  void RowSelected();
  void Add();
  void Replace();
  void Delete();

  QTreeWidget* list_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* port_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* replace_ = nullptr;
  QPushButton* delete_ = nullptr;
};

}  // namespace quillon::pages

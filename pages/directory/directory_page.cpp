/*
 * Shared behaviour of pages whose records are keyed by a name compared without regard to case. At
 * construction the page puts a callback into its panel, so the panel's ValidateName and the
 * in-place grid editor both use one NameError check against the rows, the store and the pending
 * deletions. Deleting a row only queues its stored name in deleted_. Apply runs the queued
 * deletions before the base class saves the rows, inside one write operation, and keeps any
 * refused deletion for the next Apply.
 */
#include "pages/directory/directory_page.h"

#include "editing/frames/confirmation.h"
#include "foundation/ascii_text.h"

namespace quillon::pages {

// ---- TNamedRecordPanel ----

bool TNamedRecordPanel::ValidateName(const std::string& name, QWidget* name_edit,
                                     bool show_errors) {
  // Without a page callback, only an empty name is refused.
  const char* error = NameError ? NameError(name) : (name.empty() ? kNameEmpty : nullptr);
  if (error == nullptr) return true;
  if (show_errors) {
    Confirmations().Inform(error);
    name_edit->setFocus(Qt::OtherFocusReason);
  }
  return false;
}

// ---- TNamedRecordPage ----

TNamedRecordPage::TNamedRecordPage(std::unique_ptr<TNamedRecordPanel> panel, int32_t name_key,
                                   int32_t stored_name_key, QWidget* parent)
    : TQtListPage(std::move(panel), parent),
      name_key_(name_key),
      stored_name_key_(stored_name_key) {
  GridWidget()->SetOddColoring(true);
  // A new record excludes no row, while an edited record excludes its own row, so it may keep its
  // own name.
  static_cast<TNamedRecordPanel&>(DetailsPanel()).NameError = [this](const std::string& name) {
    return NameError(name, Details().IsNew() ? nullptr : Details().EditedRecord());
  };
}

void TNamedRecordPage::SetObject(TRefObject* object) {
  TQtListPage::SetObject(object);
  // Deletions queued for the previous object are dropped before the new set is loaded.
  deleted_.clear();
  LoadInSteps(Set(), [this](TCustomRecord& record, TDataItem& item) { Fill(record, item); });
}

bool TNamedRecordPage::IsModified() {
  return !deleted_.empty() || TQtListPage::IsModified();
}

bool TNamedRecordPage::Apply() {
  TCustomSet* set = Set();
  if (set == nullptr) return false;
  // A panel that fails validation stops Apply before any deletion reaches the store.
  if (!Details().Validate(true)) return false;
  TWriteOperation write(*set);
  // A refused deletion stays for the next Apply.
  std::vector<std::string> refused;
  for (const std::string& name : deleted_) {
    // For example, with deleted_ {"a","b"} and "b" refused, deleted_ becomes {"b"}.
    if (!DeleteStored(*set, name)) refused.push_back(name);
  }
  deleted_ = std::move(refused);
  const bool saved = TQtListPage::Apply();
  // Apply reports failure while any deletion remains queued, even if every row saved, and
  // IsModified stays true.
  return saved && deleted_.empty();
}

void TNamedRecordPage::DeleteItem(TDataItem& item) {
  // An unstored row never reached the store, so nothing is queued for it; a renamed row is deleted
  // under its stored name.
  if (item.Stored()) deleted_.push_back(item.GetStr(stored_name_key_));
}

const char* TNamedRecordPage::NameError(const std::string& name, const TSepDataContainer* except) {
  if (name.empty()) return kNameEmpty;
  TDataGrid& grid = Grid();
  for (int i = 0; i < grid.Count(); ++i) {
    const TDataItem& item = grid.Items(i);
    // Rows first: with another row named "Sales", the name "sales" gets kNameNotUnique.
    if (&item != except && EqualsNoCase(item.GetStr(name_key_), name)) return kNameNotUnique;
  }
  TCustomSet* set = Set();
  if (set == nullptr) return nullptr;
  {
    TReadOperation read(*set);
    // The read operation covers only the Exists call.
    if (!set->Exists(name)) return nullptr;
  }
  // The stored record has a row (renamed since, or the edited one) or was deleted: the rows say
  // what Apply leaves, and they were checked above.
  for (int i = 0; i < grid.Count(); ++i) {
    const TDataItem& item = grid.Items(i);
    // A row stored under the name, even one renamed since, accounts for the stored record, and the
    // rows were already checked above.
    if (item.Stored() && EqualsNoCase(item.GetStr(stored_name_key_), name)) return nullptr;
  }
  for (const std::string& deleted : deleted_) {
    // A record queued for deletion leaves the store before the rows are saved, so its name is
    // free.
    if (EqualsNoCase(deleted, name)) return nullptr;
  }
  // Only a stored record with no row and no queued deletion is left, such as one the stepwise load
  // has not reached yet.
  return kNameNotUnique;
}

std::unique_ptr<TAnchor> TNamedRecordPage::AnchorOf(const TDataItem& item) {
  return std::make_unique<TStringAnchor>(item.GetStr(name_key_));
}

void TNamedRecordPage::GotoAnchor(const TAnchor* anchor) {
  // The row is looked up by name; an anchor of any other type is ignored.
  if (const auto* a = dynamic_cast<const TStringAnchor*>(anchor))
    Grid().FindRow(name_key_, a->Text());
}

TDataColumn& TNamedRecordPage::AddTextColumn(int32_t key, const char16_t* caption, int width,
                                             std::unique_ptr<TInplaceEditor> editor) {
  TDataColumn& column = Grid().AddColumn();
  column.key = key;
  column.SetCaption(caption);
  column.SetWidth(width);
  if (editor) column.SetEditor(std::move(editor));
  return column;
}

void TNamedRecordPage::CheckNamesEditedInPlace(TInplaceEditor& editor) {
  editor.OnValidate = [this](TInplaceEditor& edit) {
    TDataItem* item = edit.Item();
    // An edit without a row item is accepted unchecked.
    if (item == nullptr) return true;
    // The edited item is passed as the excluded row, so keeping its own name is not a clash.
    const char* error = NameError(item->GetStr(name_key_), item);
    if (error == nullptr) return true;
    Confirmations().Inform(error);
    return false;
  };
}

}  // namespace quillon::pages

/*
 * Supports list pages whose rows are records keyed by number. A stored row keeps its number under
 * kLoadedKeyKey. Deletions are queued and carried out on Apply. Fills wrap grid updates, and saves
 * either update a stored record by its number or insert a new one with a number taken from the
 * driver.
 */
#include "pages/jobs/numbered_list_page.h"

#include "editing/containers/name_coding.h"
#include "foundation/counted_value.h"
#include "model/custom_record.h"

namespace quillon::pages {

// An unsaved row has number 0.
int32_t RowNumber(const TDataItem& item) {
  return item.Stored() ? item.GetInt(kLoadedKeyKey) : 0;
}

void AddNewNumber(TCustomSet& set, TBlockBuilder& block, uint32_t number_tag) {
  const TParentChain no_parents{0, nullptr};
  const uint8_t* next = set.Driver()->GetNewKey(set.DataSetType(), &no_parents);
  // A number goes into the block only when the driver returns a counted value of length 4;
  // otherwise the block carries no number field.
  if (next != nullptr && CountedLength(next) == 4) block.Int(number_tag, CountedToInt(next));
}

TDataColumn& AddGridColumn(TDataGrid& grid, int32_t key, std::u16string caption, int width,
                           std::unique_ptr<TInplaceEditor> editor) {
  TDataColumn& column = grid.AddColumn();
  column.key = key;
  column.SetCaption(std::move(caption));
  column.SetWidth(width);
  if (editor) column.SetEditor(std::move(editor));
  return column;
}

std::unique_ptr<TInplaceEditor> HostNameEditor() {
  return std::make_unique<TStringEditorW>(
      [](std::u16string_view text) { return HostToAscii(text); });
}

bool TNumberedListPage::Apply() {
  // Queued deletions run in one write operation before the base Apply saves the rows.
  if (TCustomSet* set = Set(); set != nullptr && !deleted_.empty()) {
    TWriteOperation write(*set);
    for (int32_t number : deleted_) set->DeleteRecordByKey(NumberKey(number).data());
  }
  deleted_.clear();
  return TQtListPage::Apply();
}

void TNumberedListPage::BeginFill() {
  // Queued deletions are dropped because the grid is being rebuilt from the set.
  deleted_.clear();
  Grid().Clear();
  Grid().BeginUpdate();
}

void TNumberedListPage::EndFill() {
  TDataGrid& grid = Grid();
  grid.EndUpdate();
  // Filling does not count as an edit. The first row is then selected, and focus is notified so
  // the details panel shows it.
  grid.SetChanged(false);
  if (grid.RowCount() > 0) {
    grid.SelectRow(0);
    grid.NotifyItemFocus();
  }
}

void TNumberedListPage::DeleteItem(TDataItem& item) {
  // Unsaved rows have no record to delete, so nothing is queued for them.
  if (item.Stored()) deleted_.push_back(item.GetInt(kLoadedKeyKey));
}

bool TNumberedListPage::SaveRecord(TDataItem& item, uint32_t number_tag,
                                   const std::function<void(TBlockBuilder& block)>& fields) {
  TCustomSet* set = Set();
  if (set == nullptr) return false;
  TWriteOperation write(*set);
  TBlockBuilder block;
  // A stored row is updated in place, keyed by its number; the block holds only the fields.
  if (item.Stored()) {
    fields(block);
    return set->UpdateRecordBlock(block.Build().data(),
                                  NumberKey(item.GetInt(kLoadedKeyKey)).data());
  }
  // For a new row, the number is put first, then the fields. After the insert, the row takes the
  // number the stored record holds under number_tag.
  AddNewNumber(*set, block, number_tag);
  fields(block);
  TRefHolder<TCustomRecord> stored(set->InsertRecordBlock(block.Build().data()));
  if (!stored) return false;
  item.SetInt(kLoadedKeyKey, stored->GetInt(number_tag));
  item.SetStored(true);
  return true;
}

std::unique_ptr<TAnchor> TNumberedListPage::AnchorOf(const TDataItem& item) {
  // The anchor is the row's number, so every unsaved row gets the same anchor, "0".
  return std::make_unique<TStringAnchor>(std::to_string(RowNumber(item)));
}

}  // namespace quillon::pages

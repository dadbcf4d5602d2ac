/*
 * The shared base of the list and rule pages. SetObject clears the grid, fills it from the set
 * under a read operation and selects the first row. DeleteItem keeps clones of deleted stored rows
 * in deleted_. Apply deletes those inside one write operation, then lets TQtListPage::Apply save
 * the modified rows. Owner-drawn columns paint their integer value as a level meter.
 */
#include "pages/access/access_page.h"

#include <QPainter>
#include <QPalette>

#include "editing/containers/packed_values.h"
#include "pages/access/level_cells.h"

namespace quillon::pages {

TAccessPage::TAccessPage(std::unique_ptr<TQtDetailsPanel> details, QWidget* parent)
    : TQtListPage(std::move(details), parent) {
  GridWidget()->SetOddColoring(true);
  GridWidget()->OnOwnerDrawItem = [this](TDataItem& item, const TDataColumn& column,
                                         QPainter& painter, const QRect& rect) {
    // The cell holds a weight index, not a level; IndexToMeter turns it into the level that
    // PaintLevelCell draws, with the grid's base colour for the outlines.
    PaintLevelCell(painter, rect, IndexToMeter(item.GetInt(column.key)),
                   GridWidget()->palette().color(QPalette::Base));
  };
}

void TAccessPage::SetObject(TRefObject* object) {
  TQtListPage::SetObject(object);
  // Deletions pending from the previous object are dropped, so the next Apply never deletes them
  // from the new set.
  deleted_.clear();
  TDataGrid& grid = Grid();
  grid.Clear();
  if (TCustomSet* set = Set()) {
    grid.BeginUpdate();
    {
      TReadOperation read(*set);
      Fill(*set);
    }
    grid.EndUpdate();
  }
  // Filling the grid is not an edit, so the freshly loaded page starts unchanged.
  grid.SetChanged(false);
  if (grid.RowCount() > 0) {
    grid.SelectRow(0);
    grid.NotifyItemFocus();
  }
}

bool TAccessPage::IsModified() {
  // Pending deletions alone make the page modified, even when no row is changed.
  return !deleted_.empty() || TQtListPage::IsModified();
}

bool TAccessPage::Apply() {
  TCustomSet* set = Set();
  if (set == nullptr) return false;
  // Validation comes first, so invalid details abort Apply before any deletion is sent.
  if (!Details().Validate(true)) return false;
  TWriteOperation write(*set);
  // A refused deletion stays for the next Apply.
  std::vector<std::unique_ptr<TDataContainer>> refused;
  // A refused row is moved into `refused`; rows deleted successfully are dropped when deleted_ is
  // replaced below.
  for (std::unique_ptr<TDataContainer>& row : deleted_) {
    if (!DeleteStored(*set, static_cast<const TSepDataContainer&>(*row)))
      refused.push_back(std::move(row));
  }
  deleted_ = std::move(refused);
  const bool saved = TQtListPage::Apply();
  // Success needs both parts: with one refused deletion Apply returns false even if every row was
  // saved.
  return saved && deleted_.empty();
}

void TAccessPage::DeleteItem(TDataItem& item) {
  // A row that was never stored has no record to delete. The clone stays independent of the grid's
  // item.
  if (item.Stored()) deleted_.push_back(item.Clone());
}

TDataColumn& TAccessPage::AddTextColumn(int32_t key, const char16_t* caption, int width,
                                        std::unique_ptr<TInplaceEditor> editor) {
  TDataColumn& column = Grid().AddColumn();
  column.key = key;
  column.SetCaption(caption);
  column.SetWidth(width);
  if (editor) column.SetEditor(std::move(editor));
  return column;
}

void TAccessPage::AddWeightColumn(int32_t key, const char16_t* caption, int width,
                                  bool to_selection) {
  // Weights are edited in place as a meter limited to -4..4.
  TDataColumn& column = AddTextColumn(key, caption, width, std::make_unique<TMeterEditor>(-4, 4));
  column.kind = TColumnKind::kInteger;
  column.owner_draw = true;
  column.apply_to_selection = to_selection;
}

}  // namespace quillon::pages

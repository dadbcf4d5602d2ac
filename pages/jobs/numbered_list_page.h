#pragma once
// The list pages of records found by their number (schedules and collection jobs): the number a
// stored row was loaded with is under kLoadedKeyKey; deleted rows are remembered by number and
// deleted on the server at the next Apply, before the changed rows are saved, so that nothing
// reaches the server before the administrator applies.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "editing/frames_qt/list_page.h"
#include "model/custom_record.h"
#include "model/custom_set.h"

namespace quillon::pages {

class TNumberedListPage : public TQtListPage {
 public:
  using TQtListPage::TQtListPage;

  TCustomSet* Set() const { return dynamic_cast<TCustomSet*>(Object()); }
  // The numbers of the rows deleted since the last Apply, in deletion order.
  const std::vector<int32_t>& DeletedNumbers() const { return deleted_; }

  // Deletes the remembered rows inside one write operation, then saves the changed rows.
  bool Apply() override;

 protected:
  // Called by the subclass's SetObject before it fills the grid.
  void BeginFill();
  // Called after the grid is filled: the grid holds no changes and the first row is shown.
  void EndFill();
  void DeleteItem(TDataItem& item) override;
  // Writes the row with the fields given: an update under its number when it is stored, else an
  // insert, whose number (tag number_tag) the row takes. False when the server refused.
  bool SaveRecord(TDataItem& item, uint32_t number_tag,
                  const std::function<void(TBlockBuilder& block)>& fields);
  std::unique_ptr<TAnchor> AnchorOf(const TDataItem& item) override;

 private:
  std::vector<int32_t> deleted_;
};

// The number of a record about to be inserted: the store gives it. A driver that offers the next
// number has it written with the record (as tag number_tag); one that offers none numbers the
// record itself.
void AddNewNumber(TCustomSet& set, TBlockBuilder& block, uint32_t number_tag);

// A grid column showing the key, edited in place by the editor when one is given.
TDataColumn& AddGridColumn(TDataGrid& grid, int32_t key, std::u16string caption, int width,
                           std::unique_ptr<TInplaceEditor> editor = nullptr);
// The editor of a host name column: the display form edited, the ASCII form kept beside it.
std::unique_ptr<TInplaceEditor> HostNameEditor();

// The row's stored number (0 for a row not stored yet).
int32_t RowNumber(const TDataItem& item);

}  // namespace quillon::pages

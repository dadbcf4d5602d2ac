#pragma once
// What the list and rule set pages share: the page fills its grid from its set, remembers the
// stored rows deleted since the last Apply and sends nothing for them until Apply, which deletes
// them first and then saves the modified rows, all in one write operation. Deleting first lets an
// entry deleted and added again under the same key in one session survive.

#include <memory>
#include <vector>

#include "editing/frames_qt/list_page.h"
#include "model/custom_set.h"

namespace quillon::pages {

class TAccessPage : public TQtListPage {
 public:
  TAccessPage(std::unique_ptr<TQtDetailsPanel> details, QWidget* parent);

  // The object is the page's set, kept alive by the caller. Forgets the deleted rows, fills the
  // grid and selects the first row.
  void SetObject(TRefObject* object) override;
  bool Apply() override;
  bool IsModified() override;

  int PendingDeletions() const { return static_cast<int>(deleted_.size()); }

 protected:
  TCustomSet* Set() const { return dynamic_cast<TCustomSet*>(Object()); }
  // One row per record, in the set's order, under a read operation.
  virtual void Fill(TCustomSet& set) = 0;
  // Deletes the stored record the row was loaded from; false when refused.
  virtual bool DeleteStored(TCustomSet& set, const TSepDataContainer& row) = 0;
  void DeleteItem(TDataItem& item) override;

  // A text column (or another kind, set by the caller) edited in place with `editor`, if any.
  TDataColumn& AddTextColumn(int32_t key, const char16_t* caption, int width,
                             std::unique_ptr<TInplaceEditor> editor);
  // A column of weight indexes, drawn as meters and edited in place with one.
  void AddWeightColumn(int32_t key, const char16_t* caption, int width, bool to_selection);

 private:
  std::vector<std::unique_ptr<TDataContainer>> deleted_;
};

}  // namespace quillon::pages

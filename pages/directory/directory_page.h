#pragma once
// What the groups and global administrators pages share: records found by name, read into the
// grid in steps, a details panel that refuses an empty or a taken name, and deletions that reach
// the store only at Apply, which deletes first and then saves the modified rows, all in one write
// operation (so a record deleted and added again under the same name in one session survives).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editing/frames_qt/list_page.h"
#include "model/custom_set.h"

namespace quillon::pages {

inline constexpr const char* kNameEmpty = "Name can't be empty";
inline constexpr const char* kNameNotUnique = "Name must be unique";

// The details panel of a named record: the page checks the names it is given.
class TNamedRecordPanel : public TQtDetailsPanel {
 public:
  using TQtDetailsPanel::TQtDetailsPanel;

  // What is wrong with the name for the edited record (nullptr: nothing); set by the page.
  std::function<const char*(const std::string& name)> NameError;

 protected:
  // The name check of Validate. With show_errors the message is shown and the focus goes to the
  // name. True when the name may be saved.
  bool ValidateName(const std::string& name, QWidget* name_edit, bool show_errors);
};

class TNamedRecordPage : public TQtListPage {
 public:
  // name_key: the row's name; stored_name_key: the name the record is stored under (as loaded,
  // or as last saved), the key of Update and Delete.
  TNamedRecordPage(std::unique_ptr<TNamedRecordPanel> panel, int32_t name_key,
                   int32_t stored_name_key, QWidget* parent);

  // The object is the page's set, kept alive by the caller: forgets the deleted rows and reads
  // the set into the grid in steps.
  void SetObject(TRefObject* object) override;
  bool Apply() override;
  bool IsModified() override;
  void GotoAnchor(const TAnchor* anchor) override;

  int PendingDeletions() const { return static_cast<int>(deleted_.size()); }
  // For the record of row `except` (nullptr: a new one): kNameEmpty for an empty name,
  // kNameNotUnique when another row has the name or a stored record that no row stands for (the
  // load may not have reached it yet) has it; nullptr when the name may be saved. Names compare
  // without regard to case, as the store compares them, so a record's own name in other letter
  // cases is free.
  const char* NameError(const std::string& name, const TSepDataContainer* except);

 protected:
  TCustomSet* Set() const { return dynamic_cast<TCustomSet*>(Object()); }
  // Copies one record of the set into a row.
  virtual void Fill(TCustomRecord& record, TDataItem& item) = 0;
  // Deletes the stored record of the name; false when refused.
  virtual bool DeleteStored(TCustomSet& set, const std::string& name) = 0;
  void DeleteItem(TDataItem& item) override;
  std::unique_ptr<TAnchor> AnchorOf(const TDataItem& item) override;

  TDataColumn& AddTextColumn(int32_t key, const char16_t* caption, int width,
                             std::unique_ptr<TInplaceEditor> editor);
  // An in-place edit of the name column refuses an empty or a taken name.
  void CheckNamesEditedInPlace(TInplaceEditor& editor);

 private:
  int32_t name_key_;
  int32_t stored_name_key_;
  // The stored names of the rows deleted since the last Apply, in deletion order.
  std::vector<std::string> deleted_;
};

}  // namespace quillon::pages

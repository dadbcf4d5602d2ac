#pragma once
// The details panel of a list page: it edits one record through a working copy, a clone of the
// record (or a new container for a record not stored yet), so that nothing reaches the record
// until the edit ends with apply. The panel's controls report their changes with SetModified.
//
// Deriving: LoadControls shows the working copy, StoreControls writes the controls into it,
// InitNew fills the defaults of a new record, Validate checks the controls (with show_errors it
// shows its own messages and focuses the field), and FocusFirstControl puts the focus into the
// panel for a new record.

#include <functional>
#include <memory>

#include "editing/containers/sep_data_container.h"
#include "editing/frames/editor_frame.h"

namespace quillon {

class TDetailsEditorFrame : public TEditorFrame {
 public:
  // Told when an edit ends: the frame, the record edited (nullptr for a new one), whether it is
  // new, whether the edit was applied, and the working copy.
  using TEndEditHandler =
      std::function<void(TDetailsEditorFrame& frame, TSepDataContainer* record, bool is_new,
                         bool apply, TSepDataContainer& work_copy)>;
  TEndEditHandler OnEndEdit;

  ~TDetailsEditorFrame() override;

  bool IsModified() override { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }
  // Not used: a details panel gets its record through Edit.
  void SetObject(TRefObject*) override {}
  // Ends the edit with apply.
  bool Apply() override;
  // Drops the working copy and edits the same record again.
  void Revert() override;
  // Not modified, or valid: yes. Otherwise "Validation error. Continue edit data?" (asked also
  // with "no confirmations" on): Cancel stays; Yes shows the errors and stays; No reverts and
  // leaves.
  bool CanLeave() override;
  bool IsSettled() override { return !modified_ || Validate(false); }
  bool Validate(bool) override { return true; }

  // Takes up a record of the set (nullptr: a new record). A modified edit is ended with apply
  // first, if the panel may be left; false when it may not.
  virtual bool Edit(TSepDataContainer* record, TRefObject* set);
  // Takes up a new record and puts the focus into the panel.
  virtual bool New(TRefObject* set);
  // Nothing when not modified; with apply the controls are written into the working copy first.
  // Clears the modified flag and tells OnEndEdit.
  virtual void EndEdit(bool apply);
  virtual void DropWorkCopy();

  TSepDataContainer* WorkCopy() const { return work_copy_.get(); }
  TSepDataContainer* EditedRecord() const { return record_; }
  TRefObject* EditedSet() const { return set_; }
  bool IsNew() const { return is_new_; }

 protected:
  virtual void LoadControls() = 0;
  virtual void InitNew(TSepDataContainer& work_copy);
  virtual void StoreControls() = 0;
  // Turns the panel to its first page and focuses its first control; nothing in the base.
  virtual void FocusFirstControl();

 private:
  std::unique_ptr<TSepDataContainer> work_copy_;
  TSepDataContainer* record_ = nullptr;
  TRefObject* set_ = nullptr;
  bool is_new_ = false;
  bool modified_ = false;
};

}  // namespace quillon

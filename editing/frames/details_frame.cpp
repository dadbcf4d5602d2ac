/*
 * Edits a working clone of a record, or a fresh container for a new record, which the frame owns
 * while record_ and set_ stay borrowed. modified_ and validation in CanLeave decide whether
 * switching to another record may go ahead. EndEdit stores the controls and passes the work copy
 * to OnEndEdit with the record and whether it is new.
 */
#include "editing/frames/details_frame.h"

#include "editing/frames/confirmation.h"

namespace quillon {

TDetailsEditorFrame::~TDetailsEditorFrame() = default;

bool TDetailsEditorFrame::Apply() {
  // EndEdit does nothing when nothing is modified, and Apply returns true in either case.
  EndEdit(true);
  return true;
}

void TDetailsEditorFrame::Revert() {
  // With the work copy dropped, Edit skips the leave check and clones record_ again, or starts a
  // new one when record_ is null.
  DropWorkCopy();
  Edit(record_, set_);
}

bool TDetailsEditorFrame::CanLeave() {
  // Yes keeps editing and shows the errors through Validate(true); No drops the changes.
  if (!modified_ || Validate(false)) return true;
  switch (Confirmations().Ask(kContinueEditQuestion)) {
    case TAnswer::Cancel:
      return false;
    case TAnswer::Yes:
      Validate(true);
      return false;
    case TAnswer::No:
      Revert();
      return true;
  }
  return false;
}

bool TDetailsEditorFrame::Edit(TSepDataContainer* record, TRefObject* set) {
  if (work_copy_ && modified_) {
    if (!CanLeave()) return false;
    // Pending valid changes are applied before another record replaces the work copy.
    EndEdit(true);
  }
  DropWorkCopy();
  if (record != nullptr) {
    std::unique_ptr<TDataContainer> clone = record->Clone();
    // This cast requires that cloning a TSepDataContainer yields a TSepDataContainer.
    work_copy_.reset(static_cast<TSepDataContainer*>(clone.release()));
    is_new_ = false;
  } else {
    is_new_ = true;
    work_copy_ = std::make_unique<TSepDataContainer>();
    InitNew(*work_copy_);
    // A new container is marked as not yet stored.
    work_copy_->SetStored(false);
  }
  record_ = record;
  set_ = set;
  LoadControls();
  modified_ = false;
  return true;
}

bool TDetailsEditorFrame::New(TRefObject* set) {
  if (!Edit(nullptr, set)) return false;
  FocusFirstControl();
  return true;
}

void TDetailsEditorFrame::EndEdit(bool apply) {
  if (!modified_) return;
  if (apply) StoreControls();
  modified_ = false;
  if (OnEndEdit && work_copy_) OnEndEdit(*this, record_, is_new_, apply, *work_copy_);
}

void TDetailsEditorFrame::DropWorkCopy() {
  work_copy_.reset();
}

void TDetailsEditorFrame::InitNew(TSepDataContainer&) {}

void TDetailsEditorFrame::FocusFirstControl() {}

}  // namespace quillon

/*
 * Base behaviour of a main-window page. It remembers its object and answers CanLeave with the save
 * question. It keeps one enabled flag per toolbar command, runs a command only while that flag is
 * set, and tells the view when a flag changes.
 */
#include "editing/frames/editor_frame.h"

#include "editing/frames/confirmation.h"

namespace quillon {

void TMainEditorFrame::SetObject(TRefObject* object) {
  object_ = object;
}

bool TMainEditorFrame::CanLeave() {
  if (!IsModified()) return true;
  // With confirmations off the answer is Yes, so a modified page is validated with messages and
  // applied without asking.
  const TAnswer answer =
      NoConfirmations() ? TAnswer::Yes : Confirmations().Ask(kSaveChangesQuestion);
  switch (answer) {
    case TAnswer::Cancel:
      return false;
    case TAnswer::No:
      return true;
    case TAnswer::Yes:
      return Validate(true) && Apply();
  }
  return false;
}

std::unique_ptr<TAnchor> TMainEditorFrame::GetAnchor() {
  return nullptr;
}

void TMainEditorFrame::GotoAnchor(const TAnchor*) {}

std::vector<TPageAction> TMainEditorFrame::Actions() const {
  return {TPageAction::Back, TPageAction::Forward, TPageAction::Refresh, TPageAction::Apply,
          TPageAction::Revert};
}

bool TMainEditorFrame::ActionEnabled(TPageAction action) const {
  return enabled_[static_cast<int>(action)];
}

void TMainEditorFrame::SetActionEnabled(TPageAction action, bool enabled) {
  bool& slot = enabled_[static_cast<int>(action)];
  // An unchanged flag returns early, so ActionStateChanged fires only on a real change.
  if (slot == enabled) return;
  slot = enabled;
  ActionStateChanged(action);
}

void TMainEditorFrame::Execute(TPageAction action) {
  if (!ActionEnabled(action)) return;
  switch (action) {
    case TPageAction::Back:
      if (host_ != nullptr) host_->Back();
      break;
    case TPageAction::Forward:
      if (host_ != nullptr) host_->Forward();
      break;
    case TPageAction::Refresh:
      // Refresh sets the same object again, which lets an overriding SetObject read it anew; a
      // page that may not be left skips it.
      if (CanLeave()) SetObject(object_);
      break;
    case TPageAction::Apply:
      Apply();
      break;
    case TPageAction::Revert:
      Revert();
      break;
    case TPageAction::Add:
    case TPageAction::Edit:
    case TPageAction::Delete:
    case TPageAction::Stop:
      break;
  }
}

void TMainEditorFrame::ActionStateChanged(TPageAction) {}

}  // namespace quillon

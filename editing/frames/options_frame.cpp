/*
 * Moves option values between the store, the links and the controls: SetObject reads every link
 * inside one read operation and shows the values, IsModified copies the controls into the values
 * and asks each link, Apply writes inside one write operation, and Revert shows the values last
 * read or stored.
 */
#include "editing/frames/options_frame.h"

namespace quillon {

TOptionsEditorFrame::TOptionsEditorFrame(TRefHolder<TOptions> options)
    : options_(std::move(options)) {}

TControlLink& TOptionsEditorFrame::AddLink(IControlAdapter* control, TLinkKind kind,
                                           std::string section, std::string key,
                                           TLinkValue default_value, TLinkConverter converter) {
  // The default serves both as the initial value and as the value for a missing key, so it is
  // copied before both are moved into the link.
  TLinkValue initial = default_value;
  links_.push_back(std::make_unique<TControlLink>(control, std::move(initial), std::move(converter),
                                                  kind, std::move(default_value), std::move(key),
                                                  std::move(section)));
  return *links_.back();
}

void TOptionsEditorFrame::SetObject(TRefObject* object) {
  TMainEditorFrame::SetObject(object);
  if (options_) {
    TReadOperation read(*options_);
    LoadValues();
    SyncExtra();
  }
  ValuesToControls();
}

void TOptionsEditorFrame::LoadValues() {
  for (auto& link : links_) link->Load(*options_);
}

bool TOptionsEditorFrame::StoreValues() {
  ControlsToValues();
  bool stored = true;
  for (auto& link : links_) {
    // A refused key does not stop the loop; the other links are still written and only the result
    // reports it.
    if (!link->Store(*options_)) stored = false;
  }
  SyncExtra();
  return stored;
}

void TOptionsEditorFrame::ValuesToControls() {
  for (auto& link : links_) link->ValueToControl();
}

void TOptionsEditorFrame::ControlsToValues() {
  for (auto& link : links_) link->ControlToValue();
}

bool TOptionsEditorFrame::IsModified() {
  SyncExtra();
  ControlsToValues();
  for (auto& link : links_) {
    if (link->Changed()) return true;
  }
  return ExtraModified();
}

bool TOptionsEditorFrame::Apply() {
  ControlsToValues();
  if (!options_) return true;
  TWriteOperation write(*options_);
  return StoreValues();
}

void TOptionsEditorFrame::Revert() {
  // The values follow the controls after every modification check, so they go back to what was
  // read or stored before the controls are set.
  for (auto& link : links_) link->RevertValue();
  ValuesToControls();
}

}  // namespace quillon

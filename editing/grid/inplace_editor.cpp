/*
 * The in-place editors' shared cycle: Start records the cell's 8-bit text, wide text, integer and
 * modified flag, then loads the control and shows it. Key presses, value changes or a lost focus
 * then lead to Finish. Finish validates, puts the recorded values back when the edit is not
 * accepted, hides the control and reports to the grid through EditEnded. Subclasses supply
 * LoadControl, ShownChanged and Store, and their writes bits say which values Restore puts back.
 */
#include "editing/grid/inplace_editor.h"

#include "editing/containers/packed_values.h"
#include "editing/grid/data_grid.h"
#include "foundation/error.h"
#include "platform/codepage.h"

namespace quillon {

TInplaceEditor::TInplaceEditor(unsigned writes) : writes_(writes) {}

TInplaceEditor::~TInplaceEditor() = default;

// Start multiplies the cell height by this, so a 20-pixel cell opens a memo 60 pixels tall and a
// list 100.
int TInplaceEditor::HeightInRows() const {
  switch (Shape()) {
    case TEditorShape::kMemo:
      return 3;
    case TEditorShape::kList:
      return 5;
    default:
      return 1;
  }
}

void TInplaceEditor::SetControl(std::unique_ptr<TEditorControl> control) {
  control_ = std::move(control);
}

void TInplaceEditor::Start(TDataItem& item, int32_t key, const TCellRect& cell, TDataGrid* grid) {
  if (!control_) throw Error("The in-place editor has no control");
  item_ = &item;
  key_ = key;
  cell_ = cell;
  grid_ = grid;
  // The start values are taken before LoadControl, so Restore can undo whatever Store writes later
  // through Validate.
  finishing_ = false;
  start_text_ = item.GetStr(key);
  start_wide_ = item.GetWide(key);
  start_int_ = item.GetInt(key);
  start_modified_ = item.Modified();
  LoadControl(item, key);
  TCellRect place = cell;
  place.height = cell.height * HeightInRows();
  control_->ShowAt(place);
}

// No running edit, or an unchanged shown value, passes without writing; otherwise the value is
// stored first, so OnValidate judges the item as it would be kept.
bool TInplaceEditor::Validate() {
  if (!item_) return true;
  if (!ShownChanged()) return true;
  WriteValue(false);
  return OnValidate ? OnValidate(*this) : true;
}

void TInplaceEditor::WriteValue(bool restore) {
  if (!item_) return;
  if (restore)
    Restore();
  else
    Store(*item_, key_);
}

// Only the values named by writes_ are put back, together with the modified flag: a combo editor
// restores text and integer, a meter editor only the integer.
void TInplaceEditor::Restore() {
  if (writes_ & kWritesWide) item_->SetWide(key_, start_wide_);
  if (writes_ & kWritesText) item_->SetStr(key_, start_text_);
  if (writes_ & kWritesInt) item_->SetInt(key_, start_int_);
  item_->SetModified(start_modified_);
}

// finishing_ stops re-entry, for example from FocusLost while the control hides. item_ and grid_
// are cleared before Hide and the callbacks, so later calls return early. The grid hears of a
// change only when the edit was accepted and the shown value differed.
void TInplaceEditor::Finish(bool accept) {
  if (!item_ || finishing_) return;
  finishing_ = true;
  const bool changed = accept && ShownChanged();
  const bool accepted = accept && Validate();
  if (!accepted) WriteValue(true);
  TDataGrid* grid = grid_;
  TDataItem& item = *item_;
  item_ = nullptr;
  grid_ = nullptr;
  control_->Hide();
  if (grid) grid->EditEnded(*this, item, accepted && changed);
  if (OnEndEdit) OnEndEdit(*this, accepted);
  finishing_ = false;
}

bool TInplaceEditor::KeyPressed(TEditorKey key) {
  if (!item_) return false;
  switch (key) {
    case TEditorKey::kEscape:
      Finish(false);
      return true;
    case TEditorKey::kCtrlEnter:
      Finish(true);
      return true;
    case TEditorKey::kEnter:
      // In a memo plain Enter is a line break.
      if (Shape() == TEditorShape::kMemo) return false;
      Finish(true);
      return true;
  }
  return false;
}

// List and meter editors end as soon as their value changes; text editors wait for a key or a lost
// focus.
void TInplaceEditor::ValueChanged() {
  if (Shape() == TEditorShape::kList || Shape() == TEditorShape::kMeter) Finish(true);
}

void TInplaceEditor::FocusLost() {
  if (!finishing_) Finish(true);
}

// ---- Text editors ----

TStringEditor::TStringEditor() : TInplaceEditor(kWritesText) {}

TStringEditor::TStringEditor(unsigned writes) : TInplaceEditor(writes) {}

// The 8-bit text is shown widened, so ShownChanged compares wide texts and Store narrows the text
// again.
void TStringEditor::LoadControl(const TDataItem& item, int32_t key) {
  shown_at_start_ = platform::AnsiToWide(item.GetStr(key));
  Control()->SetText(shown_at_start_);
}

bool TStringEditor::ShownChanged() const {
  return Control()->Text() != shown_at_start_;
}

void TStringEditor::Store(TDataItem& item, int32_t key) const {
  item.SetStr(key, platform::WideToAnsi(Control()->Text()));
}

TStringEditorW::TStringEditorW(TWideConverter converter)
    : TStringEditor(kWritesText | kWritesWide), converter_(std::move(converter)) {}

void TStringEditorW::LoadControl(const TDataItem& item, int32_t key) {
  shown_at_start_ = item.GetWide(key);
  Control()->SetText(shown_at_start_);
}

// The wide text is stored as typed; the 8-bit text goes through converter_ when one is set, else
// through the platform conversion.
void TStringEditorW::Store(TDataItem& item, int32_t key) const {
  const std::u16string text = Control()->Text();
  item.SetWide(key, text);
  item.SetStr(key, converter_ ? converter_(text) : platform::WideToAnsi(text));
}

// ---- List ----

TComboEditor::TComboEditor(std::vector<std::string> labels, std::vector<int32_t> values)
    : TInplaceEditor(kWritesText | kWritesInt),
      labels_(std::move(labels)),
      values_(std::move(values)) {
  if (labels_.size() != values_.size())
    throw Error("String ant integer arrays must have same length");
}

// The index is -1 when the stored integer is not among values_. For example, values {10, 20} with
// 20 stored show index 1.
void TComboEditor::LoadControl(const TDataItem& item, int32_t key) {
  const int32_t value = item.GetInt(key);
  index_at_start_ = -1;
  for (size_t i = 0; i < values_.size(); ++i) {
    if (values_[i] == value) {
      index_at_start_ = static_cast<int>(i);
      break;
    }
  }
  Control()->SetNumber(index_at_start_);
}

bool TComboEditor::ShownChanged() const {
  return Control()->Number() != index_at_start_;
}

void TComboEditor::Store(TDataItem& item, int32_t key) const {
  const int index = Control()->Number();
  // An index outside the list writes nothing, so an unmatched value stays as it was.
  if (index < 0 || index >= static_cast<int>(values_.size())) return;
  item.SetStr(key, labels_[index]);
  item.SetInt(key, values_[index]);
}

// ---- Meter ----

TMeterEditor::TMeterEditor(int min, int max) : TInplaceEditor(kWritesInt), min_(min), max_(max) {}

// The control shows IndexToMeter of the stored integer; Store writes MeterToIndex of the control's
// number back.
void TMeterEditor::LoadControl(const TDataItem& item, int32_t key) {
  value_at_start_ = IndexToMeter(item.GetInt(key));
  Control()->SetNumber(value_at_start_);
}

bool TMeterEditor::ShownChanged() const {
  return Control()->Number() != value_at_start_;
}

void TMeterEditor::Store(TDataItem& item, int32_t key) const {
  item.SetInt(key, MeterToIndex(Control()->Number()));
}

}  // namespace quillon

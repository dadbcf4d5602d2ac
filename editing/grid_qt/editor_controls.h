#pragma once
// The Qt controls of the in-place editors: a line edit, a word-wrapping memo, a list of entries
// and a rating meter, each wrapped as the TEditorControl its editor drives. The wrapper hands
// Enter, Ctrl+Enter and Escape to the editor before the control sees them, reports a chosen list
// entry or a new meter value, and reports the loss of focus.

#include <QPointer>
#include <QWidget>
#include <memory>

#include "editing/grid/inplace_editor.h"

namespace quillon {

// A control for the editor's shape, a hidden child of parent.
std::unique_ptr<TEditorControl> MakeQtEditorControl(TInplaceEditor& editor, QWidget* parent);

// The Qt widget behind a control made by MakeQtEditorControl (for tests and styling).
QWidget* QtEditorWidget(TEditorControl* control);

}  // namespace quillon

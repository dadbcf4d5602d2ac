#pragma once
// The details panel of a list page as a widget (TDetailsEditorFrame): the subclass lays out its
// controls, reports their changes with WatchChanges and implements LoadControls, StoreControls,
// InitNew and Validate. A new record turns every tab widget of the panel to its first page and
// focuses the first control that takes the focus.

#include <QWidget>

#include "editing/frames/details_frame.h"

namespace quillon {

class TQtDetailsPanel : public QWidget, public TDetailsEditorFrame {
 public:
  explicit TQtDetailsPanel(QWidget* parent = nullptr) : QWidget(parent) {}

  // Marks the panel modified whenever the widget's value changes (edits, check boxes and radio
  // buttons, combo boxes, spin boxes, date and time edits, sliders).
  void WatchChanges(QWidget* widget);
  // Puts the focus on the first control in the tab order that takes it (the panel itself when
  // none does), without turning pages.
  void FocusFirstField();

 protected:
  void FocusFirstControl() override;
};

}  // namespace quillon

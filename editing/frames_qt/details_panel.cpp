/*
 * Connects a details panel's Qt controls to its model and places its focus. WatchChanges sends a
 * control's change signal to SetModified(true). FocusFirstControl turns the direct tab widgets to
 * their first page and then calls FocusFirstField, which walks the focus chain for a control able
 * to take the focus.
 */
#include "editing/frames_qt/details_panel.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

namespace quillon {

void TQtDetailsPanel::WatchChanges(QWidget* widget) {
  // Every signal goes to this one lambda, which drops the signal's arguments.
  auto modified = [this] { SetModified(true); };
  // qobject_cast picks the first branch whose class matches; a widget matching none gets no
  // connection and marks nothing.
  if (auto* w = qobject_cast<QLineEdit*>(widget)) {
    connect(w, &QLineEdit::textChanged, this, modified);
  } else if (auto* w = qobject_cast<QAbstractButton*>(widget)) {
    connect(w, &QAbstractButton::toggled, this, modified);
  } else if (auto* w = qobject_cast<QComboBox*>(widget)) {
    connect(w, &QComboBox::currentIndexChanged, this, modified);
    // An editable combo also reports typed text, not only a change of the chosen item.
    connect(w, &QComboBox::editTextChanged, this, modified);
  } else if (auto* w = qobject_cast<QSpinBox*>(widget)) {
    connect(w, &QSpinBox::valueChanged, this, modified);
  } else if (auto* w = qobject_cast<QDateTimeEdit*>(widget)) {
    connect(w, &QDateTimeEdit::dateTimeChanged, this, modified);
  } else if (auto* w = qobject_cast<QAbstractSlider*>(widget)) {
    connect(w, &QAbstractSlider::valueChanged, this, modified);
  } else if (auto* w = qobject_cast<QPlainTextEdit*>(widget)) {
    connect(w, &QPlainTextEdit::textChanged, this, modified);
  } else if (auto* w = qobject_cast<QTextEdit*>(widget)) {
    connect(w, &QTextEdit::textChanged, this, modified);
  }
}

void TQtDetailsPanel::FocusFirstControl() {
  // Only direct children: a tab widget nested deeper keeps its current page.
  for (QTabWidget* tabs : findChildren<QTabWidget*>(Qt::FindDirectChildrenOnly)) {
    tabs->setCurrentIndex(0);
  }
  FocusFirstField();
}

void TQtDetailsPanel::FocusFirstField() {
  // The first control in the tab order that can take the focus; tab widgets only turn pages.
  QWidget* next = nextInFocusChain();
  // The walk ends when the chain wraps back to the panel. A control inside a hidden tab page fails
  // isVisibleTo(this) and is passed over.
  while (next != nullptr && next != this) {
    if (isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled() &&
        next->isVisibleTo(this) && qobject_cast<QTabBar*>(next) == nullptr &&
        qobject_cast<QTabWidget*>(next) == nullptr) {
      next->setFocus(Qt::OtherFocusReason);
      return;
    }
    next = next->nextInFocusChain();
  }
  // When no control qualifies, the panel itself takes the focus.
  setFocus(Qt::OtherFocusReason);
}

}  // namespace quillon

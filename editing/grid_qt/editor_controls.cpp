/*
 * Builds the Qt widget each in-place editor shape needs and adapts it to TEditorControl. The
 * constructor picks the widget by the editor's Shape(). It fills a list from a TComboEditor's
 * labels and gives a meter a TMeterEditor's range. It connects list clicks, list activation and
 * meter changes to the editor's ValueChanged. The event filter hands Escape, Enter and Ctrl+Enter
 * to KeyPressed and a real focus loss to FocusLost. Text and Number read whichever widget exists.
 * SetNumber and SetText only load the start value, and SetNumber blocks signals while it does.
 */
#include "editing/grid_qt/editor_controls.h"

#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>

#include "editing/grid_qt/rulezzz_meter.h"
#include "platform/codepage.h"

namespace quillon {

namespace {

class QtEditorControl final : public QObject, public TEditorControl {
 public:
  QtEditorControl(TInplaceEditor& editor, QWidget* parent) : editor_(editor) {
    switch (editor.Shape()) {
      case TEditorShape::kLine:
        line_ = new QLineEdit(parent);
        widget_ = line_;
        break;
      case TEditorShape::kMemo:
        memo_ = new QPlainTextEdit(parent);
        memo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        memo_->setTabChangesFocus(true);
        widget_ = memo_;
        break;
      case TEditorShape::kList: {
        list_ = new QListWidget(parent);
        // A list editor that is not a TComboEditor gets an empty list.
        if (auto* combo = dynamic_cast<TComboEditor*>(&editor)) {
          for (const std::string& label : combo->Labels())
            list_->addItem(QString::fromStdU16String(platform::AnsiToWide(label)));
        }
        // A click or Enter on an entry chooses it; moving through the list does not.
        connect(list_, &QListWidget::itemClicked, this, [this] { editor_.ValueChanged(); });
        connect(list_, &QListWidget::itemActivated, this, [this] { editor_.ValueChanged(); });
        widget_ = list_;
        break;
      }
      case TEditorShape::kMeter: {
        meter_ = new TRulezzzMeter(parent);
        if (auto* m = dynamic_cast<TMeterEditor*>(&editor)) meter_->SetRange(m->Min(), m->Max());
        connect(meter_, &TRulezzzMeter::valueChanged, this, [this] { editor_.ValueChanged(); });
        widget_ = meter_;
        break;
      }
    }
    // The widget stays hidden until ShowAt. The filter sees its keys and focus changes before the
    // widget does.
    widget_->hide();
    widget_->installEventFilter(this);
  }

  // widget_ is a QPointer. If the parent has already deleted the widget, this deletes null and
  // does nothing.
  ~QtEditorControl() override { delete widget_.data(); }

  void ShowAt(const TCellRect& rect) override {
    if (!widget_) return;
    const QRect place(rect.left, rect.top, rect.width, rect.height);
    // The meter keeps its squares square, sized and centred inside the cell, instead of stretching
    // to fill it.
    if (meter_) {
      meter_->FitInto(place);
    } else {
      widget_->setGeometry(place);
    }
    widget_->show();
    widget_->raise();
    // The widget needs the focus so that its later FocusOut can end the edit.
    widget_->setFocus(Qt::OtherFocusReason);
  }

  void Hide() override {
    if (widget_) widget_->hide();
  }

  std::u16string Text() const override {
    if (line_) return line_->text().toStdU16String();
    if (memo_) return memo_->toPlainText().toStdU16String();
    return {};
  }

  void SetText(std::u16string_view text) override {
    const QString value = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    if (line_) {
      line_->setText(value);
      // All the text is selected, so typing replaces the old value.
      line_->selectAll();
    }
    if (memo_) memo_->setPlainText(value);
  }

  int Number() const override {
    // This is -1 when no entry is current, as after SetNumber(-1).
    if (list_) return list_->currentRow();
    if (meter_) return meter_->Value();
    return 0;
  }

  void SetNumber(int value) override {
    // Showing the value at start is no choice of the administrator's.
    if (list_) {
      // Signals are blocked, so the row or value set here does not reach ValueChanged and end the
      // edit at once.
      const QSignalBlocker block(list_);
      list_->setCurrentRow(value);
    }
    if (meter_) {
      const QSignalBlocker block(meter_);
      meter_->SetValue(value);
    }
  }

  QWidget* Widget() const { return widget_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      // Escape cancels the edit, before a command of the page bound to it (Stop) can take it.
      event->accept();
      return true;
    }
    if (event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(event);
      // The editor's answer decides the key's fate: true eats it, and false lets the widget have
      // it, as with a memo's plain Enter, which then breaks the line.
      if (key->key() == Qt::Key_Escape) return editor_.KeyPressed(TEditorKey::kEscape);
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Return and the keypad's Enter count alike.
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        return editor_.KeyPressed(ctrl ? TEditorKey::kCtrlEnter : TEditorKey::kEnter);
      }
    } else if (event->type() == QEvent::FocusOut && watched == widget_) {
      // A popup of the control (a context menu) is no leaving.
      if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) editor_.FocusLost();
    }
    return false;
  }

 private:
  TInplaceEditor& editor_;
  QPointer<QWidget> widget_;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
  QListWidget* list_ = nullptr;
  TRulezzzMeter* meter_ = nullptr;
};

}  // namespace

std::unique_ptr<TEditorControl> MakeQtEditorControl(TInplaceEditor& editor, QWidget* parent) {
  return std::make_unique<QtEditorControl>(editor, parent);
}

QWidget* QtEditorWidget(TEditorControl* control) {
  // This is null for any control not made by MakeQtEditorControl.
  auto* qt = dynamic_cast<QtEditorControl*>(control);
  return qt ? qt->Widget() : nullptr;
}

}  // namespace quillon

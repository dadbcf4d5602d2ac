/*
 * Adapts Qt widgets to the text, check and index control interfaces that option links use,
 * converting between std::u16string and QString on every call. Each method first tests its guarded
 * widget pointer, so a widget already deleted ignores writes and reads as empty text, unchecked,
 * -1 or 0. A date-time adapter exchanges text in one fixed format, chosen from the link kind at
 * construction. A check adapter runs the page's handler on each click of the button and again
 * whenever RunClickHandler is called.
 */
#include "editing/frames_qt/control_adapters.h"

namespace quillon {
namespace {

// The UTF-16 units are copied as they are; the size is passed, so the view need not end in a null.
QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The cast holds because a QString stores UTF-16 code units, and size() counts those units, not
// characters.
std::u16string FromQString(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                        static_cast<size_t>(text.size()));
}

}  // namespace

std::u16string TLineEditAdapter::Text() const {
  return edit_ ? FromQString(edit_->text()) : std::u16string();
}

void TLineEditAdapter::SetText(std::u16string_view text) {
  if (!edit_) return;
  edit_->setText(ToQString(text));
  // A long value shows its beginning.
  edit_->setCursorPosition(0);
}

TDateTimeEditAdapter::TDateTimeEditAdapter(QDateTimeEdit* edit, TLinkKind kind) : edit_(edit) {
  // Any kind other than Date or Time, not only a date-and-time link, gets the combined format.
  switch (kind) {
    case TLinkKind::Date:
      // Qt format letters: MM is the month, mm the minutes, HH the 24-hour hour.
      format_ = QStringLiteral("yyyy-MM-dd");
      break;
    case TLinkKind::Time:
      format_ = QStringLiteral("HH:mm:ss");
      break;
    default:
      format_ = QStringLiteral("yyyy-MM-dd HH:mm:ss");
      break;
  }
}

std::u16string TDateTimeEditAdapter::Text() const {
  return edit_ ? FromQString(edit_->dateTime().toString(format_)) : std::u16string();
}

void TDateTimeEditAdapter::SetText(std::u16string_view text) {
  if (!edit_) return;
  const QDateTime value = QDateTime::fromString(ToQString(text), format_);
  // Text that does not match format_ gives an invalid QDateTime, and the edit then keeps the value
  // it had.
  if (value.isValid()) edit_->setDateTime(value);
}

TCheckAdapter::TCheckAdapter(QAbstractButton* button, std::function<void()> on_click)
    : button_(button), on_click_(std::move(on_click)) {
  if (button_ && on_click_) {
    // The button is the connection's context, so the connection is dropped when the button is
    // destroyed.
    QObject::connect(button_, &QAbstractButton::clicked, button_, [this] { on_click_(); });
  }
}

bool TCheckAdapter::Checked() const {
  return button_ && button_->isChecked();
}

void TCheckAdapter::SetChecked(bool checked) {
  if (button_) button_->setChecked(checked);
}

void TCheckAdapter::RunClickHandler() {
  if (on_click_) on_click_();
}

int32_t TComboIndexAdapter::Index() const {
  return combo_ ? combo_->currentIndex() : -1;
}

void TComboIndexAdapter::SetIndex(int32_t index) {
  // Any index outside the items becomes -1, which clears the selection; for example, 5 on a
  // three-item combo clears it.
  if (combo_) combo_->setCurrentIndex(index >= 0 && index < combo_->count() ? index : -1);
}

int32_t TSliderAdapter::Index() const {
  // A deleted slider reads 0, not the -1 the other index adapters use.
  return slider_ ? slider_->value() : 0;
}

void TSliderAdapter::SetIndex(int32_t index) {
  if (slider_) slider_->setValue(index);
}

int32_t TRadioGroupAdapter::Index() const {
  if (!group_) return -1;
  // indexOf yields -1 when checkedButton() is null, so no checked button gives -1.
  return static_cast<int32_t>(group_->buttons().indexOf(group_->checkedButton()));
}

void TRadioGroupAdapter::SetIndex(int32_t index) {
  if (!group_) return;
  const QList<QAbstractButton*> buttons = group_->buttons();
  if (index >= 0 && index < buttons.size()) {
    buttons[index]->setChecked(true);
    return;
  }
  // Exclusive groups keep one button checked; none can be unchecked only outside exclusivity.
  const bool exclusive = group_->exclusive();
  group_->setExclusive(false);
  for (QAbstractButton* button : buttons) button->setChecked(false);
  // The group's earlier exclusivity is put back, so later clicks behave as before.
  group_->setExclusive(exclusive);
}

}  // namespace quillon

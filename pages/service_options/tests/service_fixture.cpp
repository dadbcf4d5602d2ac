/*
 * Reads and sets a page's controls the way the round trip tests see them, and predicts both sides
 * of each row. Shown and Enter treat edits, buttons and drop-down lists as text, as "1" or "0", or
 * as an item index. ShownOfStored and StoredDefault send stored text through the row's kind and
 * converter. ChangeOf uses the row's kind and number to pick a new value, with both its shown and
 * its stored form. Controls are found by object name, so each row's control must carry its key as
 * objectName.
 */
#include "pages/service_options/tests/service_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>

#include "platform/codepage.h"

namespace quillon::pages::service::testing {
namespace {

// Any other alternative of the variant gives empty text.
std::u16string Text(const TLinkValue& value) {
  if (const auto* v = std::get_if<int32_t>(&value)) return QString::number(*v).toStdU16String();
  if (const auto* v = std::get_if<bool>(&value)) return *v ? u"1" : u"0";
  if (const auto* v = std::get_if<std::string>(&value)) return platform::AnsiToWide(*v);
  if (const auto* v = std::get_if<std::u16string>(&value)) return *v;
  return {};
}

}  // namespace

// A null control, as ControlOf gives for an unknown key, or a control of a kind not handled here,
// records a failure and returns empty text.
std::u16string Shown(const QWidget* control) {
  if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
    return edit->text().toStdU16String();
  }
  if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
    return button->isChecked() ? u"1" : u"0";
  }
  if (const auto* combo = qobject_cast<const QComboBox*>(control)) {
    return QString::number(combo->currentIndex()).toStdU16String();
  }
  ADD_FAILURE() << "no control";
  return {};
}

void Enter(QWidget* control, const std::u16string& text) {
  const QString value = QString::fromStdU16String(text);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(value);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    // Any text but "1" means unchecked.
    const bool checked = value == QStringLiteral("1");
    // A disabled button takes no click; its state is what is tested here, not its enabling.
    if (button->isChecked() != checked) {
      if (button->isEnabled()) {
        // A click emits the same signals as the administrator's click, so the page sees it as an
        // edit.
        button->click();
      } else {
        button->setChecked(checked);
      }
    }
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    // Text that is not a number gives index 0.
    combo->setCurrentIndex(value.toInt());
  } else {
    ADD_FAILURE() << "no control";
  }
}

std::u16string ShownOfStored(const TOptionRow& row, const std::string& stored) {
  TLinkValue value = CoerceToKind(stored, row.kind);
  if (row.converter != nullptr) value = row.converter(value, TConvertDirection::ToDisplayed);
  return Text(value);
}

std::string StoredDefault(const TOptionRow& row) {
  return platform::WideToAnsi(Text(RowDefault(row)));
}

TChange ChangeOf(const TOptionRow& row) {
  switch (row.kind) {
    case TLinkKind::Check:
    case TLinkKind::Radio:
      // Flips the row's number: nonzero becomes "0" and zero becomes "1".
      return row.number != 0 ? TChange{u"0", "0"} : TChange{u"1", "1"};
    case TLinkKind::ComboIndex: {
      // Takes the next item and wraps: number 2 with three items gives index 0.
      const int index = (row.number + 1) % static_cast<int>(row.items.size());
      return {QString::number(index).toStdU16String(), std::to_string(index)};
    }
    case TLinkKind::Integer: {
      if (row.converter == nullptr) {
        // For example, number 25 is both shown and stored as "32".
        return {QString::number(row.number + 7).toStdU16String(), std::to_string(row.number + 7)};
      }
      // Shown in another unit: a value the unit keeps whole.
      const std::u16string shown = QString::number(row.number / 1000 + 7).toStdU16String();
      return {shown, platform::WideToAnsi(Text(row.converter(shown, TConvertDirection::ToStored)))};
    }
    default: {
      if (row.converter == nullptr)
        return {u"C:\\changed\\" + platform::AnsiToWide(row.key), "C:\\changed\\" + row.key};
      const std::u16string shown =
          row.converter == &HostConverter ? u"relay.bücher.example" : u"jorg@bücher.example";
      return {shown, platform::WideToAnsi(Text(row.converter(shown, TConvertDirection::ToStored)))};
    }
  }
}

QWidget* ControlOf(QWidget& page, const std::string& key) {
  // findChild searches all descendants by object name and returns null when none matches.
  return page.findChild<QWidget*>(QString::fromStdString(key));
}

}  // namespace quillon::pages::service::testing

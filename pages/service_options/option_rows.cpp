/*
 * Builds option rows of each kind and turns a table of rows into controls bound to their keys.
 * Every kind constructor goes through Row for the shared fields, then keeps its default in number
 * or text; RadioRow is a CheckRow with only the kind switched. BindRows calls BindRow once per row
 * in table order, so the returned controls line up index for index with the table. BindRow picks
 * the widget by kind, adds it to the form of the row's place, binds it through the page, names it
 * after the key and tags it together with its label.
 */
#include "pages/service_options/option_rows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "editing/frames_qt/options_page.h"

namespace quillon::pages::service {

namespace {

// Fills the fields that every kind shares; each caller then sets its own default, and a converter
// where it has one.
TOptionRow Row(std::string caption, std::string section, std::string key, TLinkKind kind, int place,
               int tag) {
  TOptionRow row;
  row.caption = std::move(caption);
  row.section = std::move(section);
  row.key = std::move(key);
  row.kind = kind;
  row.place = place;
  row.tag = tag;
  return row;
}

}  // namespace

TOptionRow TextRow(std::string caption, std::string section, std::string key,
                   std::string default_value, int place, int tag, TConvertFunction converter) {
  TOptionRow row =
      Row(std::move(caption), std::move(section), std::move(key), TLinkKind::Text, place, tag);
  row.text = std::move(default_value);
  row.converter = converter;
  return row;
}

TOptionRow NumberRow(std::string caption, std::string section, std::string key,
                     int32_t default_value, int place, int tag, TConvertFunction converter) {
  TOptionRow row =
      Row(std::move(caption), std::move(section), std::move(key), TLinkKind::Integer, place, tag);
  row.number = default_value;
  row.converter = converter;
  return row;
}

TOptionRow CheckRow(std::string caption, std::string section, std::string key, bool default_value,
                    int place, int tag) {
  TOptionRow row =
      Row(std::move(caption), std::move(section), std::move(key), TLinkKind::Check, place, tag);
  // Check and radio defaults live in number as 0 or 1; RowDefault turns them back into a bool.
  row.number = default_value ? 1 : 0;
  return row;
}

TOptionRow RadioRow(std::string caption, std::string section, std::string key, bool default_value,
                    int place, int tag) {
  TOptionRow row =
      CheckRow(std::move(caption), std::move(section), std::move(key), default_value, place, tag);
  row.kind = TLinkKind::Radio;
  return row;
}

TOptionRow ComboRow(std::string caption, std::string section, std::string key,
                    int32_t default_value, std::vector<std::string> items, int place, int tag) {
  TOptionRow row = Row(std::move(caption), std::move(section), std::move(key),
                       TLinkKind::ComboIndex, place, tag);
  row.number = default_value;
  row.items = std::move(items);
  return row;
}

// Check and Radio give a bool (number non-zero), Text gives the text, and Integer, ComboIndex and
// any other kind give the number; e.g. CheckRow(..., true, ...) stores 1 and yields true.
TLinkValue RowDefault(const TOptionRow& row) {
  switch (row.kind) {
    case TLinkKind::Check:
    case TLinkKind::Radio:
      return row.number != 0;
    case TLinkKind::Text:
      return row.text;
    default:
      return row.number;
  }
}

namespace {

TRowControl BindRow(TQtOptionsPage& page, const TOptionRow& row, QFormLayout* form,
                    const std::function<void()>& on_change) {
  const QString caption = QString::fromStdString(row.caption);
  QWidget* control = nullptr;
  TLinkConverter converter;
  // A null function pointer leaves the converter default-constructed.
  if (row.converter != nullptr) converter = row.converter;
  switch (row.kind) {
    case TLinkKind::Check:
    case TLinkKind::Radio: {
      QAbstractButton* button = nullptr;
      if (row.kind == TLinkKind::Check) {
        button = new QCheckBox(caption, &page);
      } else {
        button = new QRadioButton(caption, &page);
      }
      form->addRow(button);
      page.BindCheck(button, row.kind, row.section, row.key, RowDefault(row), on_change);
      control = button;
      break;
    }
    case TLinkKind::ComboIndex: {
      auto* combo = new QComboBox(&page);
      for (const std::string& item : row.items) combo->addItem(QString::fromStdString(item));
      form->addRow(caption, combo);
      page.BindCombo(combo, row.section, row.key, RowDefault(row));
      // Any index change runs on_change, including the one made when the bound value is loaded;
      // the lambda holds its own copy of on_change, so the caller's function need not outlive the
      // page.
      QObject::connect(combo, &QComboBox::currentIndexChanged, &page, [on_change] { on_change(); });
      control = combo;
      break;
    }
    // Text, Integer and any other kind get a line edit; only Integer rows are limited to digits.
    default: {
      auto* edit = new QLineEdit(&page);
      if (row.kind == TLinkKind::Integer) AcceptDigitsOnly(edit);
      form->addRow(caption, edit);
      // Names the server may receive in international form are edited in Unicode.
      page.BindEdit(edit, row.kind, row.section, row.key, RowDefault(row), converter,
                    row.converter != nullptr);
      control = edit;
      break;
    }
  }
  // Naming the control after its key lets it be found by key.
  control->setObjectName(QString::fromStdString(row.key));
  // Buttons were added with addRow(button) and have no separate label, so label is nullptr for
  // them; edits and drop-down lists get the label made by addRow(caption, field).
  QWidget* label = form->labelForField(control);
  // Tag 0 means no enabling group, so such rows are left untagged.
  if (row.tag != 0) {
    SetWidgetTag(control, row.tag);
    if (label != nullptr) SetWidgetTag(label, row.tag);
  }
  return {control, label};
}

}  // namespace

// The label is skipped when absent, as for check boxes and radio buttons.
void TRowControl::SetEnabled(bool enabled) const {
  control->setEnabled(enabled);
  if (label != nullptr) label->setEnabled(enabled);
}

// form_of maps each row's place to a form layout, so the page alone decides where places go; it is
// called once per row, in table order.
TRowControls BindRows(TQtOptionsPage& page, std::span<const TOptionRow> rows,
                      const std::function<QFormLayout*(int place)>& form_of,
                      const std::function<void()>& on_change) {
  TRowControls controls;
  controls.reserve(rows.size());
  for (const TOptionRow& row : rows) {
    controls.push_back(BindRow(page, row, form_of(row.place), on_change));
  }
  return controls;
}

}  // namespace quillon::pages::service

#pragma once
// Values for the rows of a page's table, so that one test drives every row: a value stored
// before the page loads, as the page shows it, and a second value typed into the page, as the
// store is to hold it afterwards.

#include <QLineEdit>
#include <string>

#include <gtest/gtest.h>

#include "editing/frames/control_link.h"
#include "foundation/password_encoding.h"
#include "general_pages.h"

namespace quillon::pages {

// The shown state of a row's control: its text, its check state or its item index.
inline TLinkValue Shown(TTablePage& page, const TOptionRow& row) {
  if (row.kind == TRowKind::kPassword) return page.PasswordEdit(row.key)->text().toStdU16String();
  for (const auto& link : page.Links()) {
    if (link->Key() != row.key || link->Section() != row.section) continue;
    if (auto* text = dynamic_cast<ITextControl*>(link->Control())) return text->Text();
    if (auto* check = dynamic_cast<ICheckControl*>(link->Control())) return check->Checked();
    if (auto* index = dynamic_cast<IIndexControl*>(link->Control())) return index->Index();
  }
  ADD_FAILURE() << "no control for " << row.key;
  return {};
}

// Puts a value into a row's control as the administrator would leave it.
inline void Type(TTablePage& page, const TOptionRow& row, const TLinkValue& value) {
  if (row.kind == TRowKind::kPassword) {
    page.PasswordEdit(row.key)->setText(QString::fromStdU16String(std::get<std::u16string>(value)));
    return;
  }
  for (const auto& link : page.Links()) {
    if (link->Key() != row.key || link->Section() != row.section) continue;
    if (auto* text = dynamic_cast<ITextControl*>(link->Control())) {
      text->SetText(std::get<std::u16string>(value));
    } else if (auto* check = dynamic_cast<ICheckControl*>(link->Control())) {
      check->SetChecked(std::get<bool>(value));
    } else if (auto* index = dynamic_cast<IIndexControl*>(link->Control())) {
      index->SetIndex(std::get<int32_t>(value));
    }
    return;
  }
  ADD_FAILURE() << "no control for " << row.key;
}

inline std::u16string Wide(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

inline int ItemCount(const TOptionRow& row) {
  return static_cast<int>(std::count(row.text, row.text + std::strlen(row.text), '|')) + 1;
}

struct TRowSample {
  std::string stored;  // as the store holds it (the clear text for passwords)
  TLinkValue shown;    // as the page shows it
};

inline bool ProxyEncoded(const TOptionRow& row) {
  return row.note == TRowNote::kProxyPassword;
}

// The first (which = 1) or second (which = 2) sample of a row; they differ from each other and
// from the default.
inline TRowSample Sample(const TOptionRow& row, int which) {
  const std::string tag = (which == 1 ? "one-" : "two-") + std::string(row.key);
  switch (row.kind) {
    case TRowKind::kText:
      if (row.note == TRowNote::kHost) {
        return which == 1 ? TRowSample{"xn--bcher-kva.example", u"b\u00fccher.example"}
                          : TRowSample{"mail.xn--bcher-kva.example", u"mail.b\u00fccher.example"};
      }
      return {tag, Wide(tag)};
    case TRowKind::kNumber: {
      const std::string number = std::to_string(row.number + (which == 1 ? 11 : 23));
      return {number, Wide(number)};
    }
    case TRowKind::kCheck: {
      const bool value = which == 1 ? row.number == 0 : row.number != 0;
      return {value ? "1" : "0", value};
    }
    case TRowKind::kCombo:
    case TRowKind::kRadioGroup: {
      const int32_t index = (row.number + which) % ItemCount(row);
      return {std::to_string(index), index};
    }
    case TRowKind::kPassword:
      // Shown as the placeholder after the load; typed in clear.
      return {tag, which == 1 ? std::u16string(kPasswordPlaceholder) : Wide(tag)};
  }
  return {};
}

// The stored form of a first sample.
inline std::string StoredForm(const TOptionRow& row, const TRowSample& sample) {
  if (row.kind != TRowKind::kPassword) return sample.stored;
  return ProxyEncoded(row) ? ScramblePassword(sample.stored) : EncryptPassword(sample.stored);
}

// The clear value of what the store holds for a row.
inline std::string ClearForm(const TOptionRow& row, const std::string& stored) {
  if (row.kind != TRowKind::kPassword) return stored;
  return ProxyEncoded(row) ? UnscramblePassword(stored) : DecryptPassword(stored);
}

}  // namespace quillon::pages

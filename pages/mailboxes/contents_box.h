#pragma once
// Where a domain's users or a user's folders live, as the editors choose it: "Own contents" in a
// driver of the driver list, or "Referral contents" that lead to another domain or user, picked
// in the "Full Tree". The kind and the driver are chosen only for a new record.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "foundation/guid.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quillon {
class TDrivers;
}

namespace quillon::pages {

class TContentsBox : public QWidget {
 public:
  // depth: what the referral picker offers (1 a domain, 2 a user); shown: the picked path as
  // the referral edit shows it.
  TContentsBox(TDrivers& drivers, int depth, std::u16string (*shown)(std::string_view),
               QWidget* parent);

  // Picks the referral target; the "Full Tree" dialog when empty.
  std::function<std::optional<std::string>(int depth, QWidget* parent)> record_picker;

  // Shows a record's choice: the driver whose GUID is given (else the first driver).
  void Load(bool referral, const std::optional<TGuid>& driver, const QString& referral_text);
  // New records choose; existing ones keep what they have.
  void SetChoosable(bool choosable);
  // Whether the record kind has contents at all (a domain of another type has none to show).
  void SetApplicable(bool applicable);

  bool Referral() const;
  std::optional<TGuid> Driver() const;
  QString ReferralText() const;

  QGroupBox* ContentsGroup() const { return contents_; }
  QRadioButton* OwnContents() const { return own_; }
  QRadioButton* ReferralContents() const { return referral_contents_; }
  QComboBox* DriverCombo() const { return driver_; }
  QLineEdit* ReferralEdit() const { return referral_; }
  QPushButton* ReferralButton() const { return pick_; }

 private:
  void Update();
  void Pick();

  TDrivers& drivers_;
  int depth_;
  std::u16string (*shown_)(std::string_view);
  bool applicable_ = true;
  QGroupBox* contents_;
  QRadioButton* own_;
  QRadioButton* referral_contents_;
  QWidget* driver_panel_;
  QComboBox* driver_;
  QWidget* referral_panel_;
  QLineEdit* referral_;
  QPushButton* pick_;
};

}  // namespace quillon::pages

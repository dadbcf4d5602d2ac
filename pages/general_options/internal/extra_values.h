#pragma once
// The extra values of the general option pages: one value kept in its own controls, compared
// with the snapshot of what they showed after the last load or apply, and written only when it
// differs from it (so a value the page cannot show exactly is not rewritten by an apply that
// did not touch it).

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "table_page.h"

namespace quillon::pages {

template <typename T>
class TSnapshotExtra : public TExtraValue {
 public:
  TSnapshotExtra(std::string section, std::string key)
      : section_(std::move(section)), key_(std::move(key)) {}
  const std::string& Section() const { return section_; }
  const std::string& Key() const { return key_; }

  void Load(TOptions& options) override {
    Show(Read(options));
    snapshot_ = Collect();
  }
  bool Store(TOptions& options) override {
    const T now = Collect();
    if (Same(now, snapshot_)) return true;
    if (!Write(options, now)) return false;
    snapshot_ = now;
    return true;
  }
  bool Changed() const override { return !Same(Collect(), snapshot_); }
  void Revert() override { Show(snapshot_); }
  // The value the controls show now, as it would be stored.
  virtual T Collect() const = 0;

 protected:
  virtual T Read(TOptions& options) const = 0;
  virtual bool Write(TOptions& options, const T& value) const = 0;
  virtual void Show(const T& value) = 0;
  virtual bool Same(const T& a, const T& b) const { return a == b; }

 private:
  std::string section_;
  std::string key_;
  T snapshot_{};
};

// An integer key with its default.
class TIntegerExtra : public TSnapshotExtra<int32_t> {
 public:
  TIntegerExtra(std::string section, std::string key, int32_t default_value)
      : TSnapshotExtra(std::move(section), std::move(key)), default_(default_value) {}

 protected:
  int32_t Read(TOptions& options) const override;
  bool Write(TOptions& options, const int32_t& value) const override;

 private:
  int32_t default_;
};

// A bit mask shown as one check box per bit from bit 0 up; collected from the boxes only, so
// the bits above them become 0.
class TBitsExtra : public TIntegerExtra {
 public:
  TBitsExtra(std::vector<QCheckBox*> boxes, std::string section, std::string key,
             int32_t default_value);
  int32_t Collect() const override;

 protected:
  void Show(const int32_t& value) override;

 private:
  std::vector<QCheckBox*> boxes_;
};

// A number of days with a fraction, shown as whole days and a time of day "hh.nn.ss" in a masked
// edit. Values compare by their first seven decimals.
class TDaysTimeExtra : public TSnapshotExtra<double> {
 public:
  TDaysTimeExtra(QLineEdit* days, QLineEdit* time, std::string section, std::string key,
                 double default_value);
  double Collect() const override;

 protected:
  double Read(TOptions& options) const override;
  bool Write(TOptions& options, const double& value) const override;
  void Show(const double& value) override;
  bool Same(const double& a, const double& b) const override;

 private:
  QLineEdit* days_;
  QLineEdit* time_;
  double default_;
};

// The time of day a masked "hh.nn.ss" text gives, in days: blanks count as "0", and a field
// that is no number makes the whole time 0.
double TimeOfDayFromText(const QString& text);
// The mask of the time edit.
inline constexpr char kTimeOfDayMask[] = "00.00.00; ";

// Seconds shown as a number and a unit ("Hours", "Minutes", "Seconds"): hours when the value
// divides by 3600 (0 too), else minutes when it divides by 60, else seconds.
class TUnitSecondsExtra : public TIntegerExtra {
 public:
  static constexpr std::array<int32_t, 3> kUnitSeconds = {3600, 60, 1};
  TUnitSecondsExtra(QLineEdit* value, QComboBox* unit, std::string section, std::string key,
                    int32_t default_value);
  int32_t Collect() const override;

 protected:
  void Show(const int32_t& value) override;

 private:
  QLineEdit* value_;
  QComboBox* unit_;
};
// The items of the unit drop-down, in the order of kUnitSeconds.
QStringList TimeUnitItems();

// A flag shown by two radio buttons: the second one checked means true.
class TRadioFlagExtra : public TSnapshotExtra<bool> {
 public:
  TRadioFlagExtra(QRadioButton* off, QRadioButton* on, std::string section, std::string key,
                  bool default_value);
  bool Collect() const override { return on_->isChecked(); }

 protected:
  bool Read(TOptions& options) const override;
  bool Write(TOptions& options, const bool& value) const override;
  void Show(const bool& value) override;

 private:
  QRadioButton* off_;
  QRadioButton* on_;
  bool default_;
};

// A name chosen from a drop-down that is filled on every load: the stored name is selected when
// it is among the items, else nothing is. What is stored is the drop-down's text.
class TChoiceExtra : public TSnapshotExtra<std::string> {
 public:
  using TItems = std::function<std::vector<std::string>()>;
  TChoiceExtra(QComboBox* combo, TItems items, std::string section, std::string key);
  void Load(TOptions& options) override;
  std::string Collect() const override;

 protected:
  std::string Read(TOptions& options) const override;
  bool Write(TOptions& options, const std::string& value) const override;
  void Show(const std::string& value) override;

 private:
  QComboBox* combo_;
  TItems items_;
};

}  // namespace quillon::pages

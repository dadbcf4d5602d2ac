/*
 * Implements the extra values of the general option pages. Each one reads its key through
 * TOptions, shows it in its own controls and collects it back, and TSnapshotExtra compares the
 * collected value with the snapshot. Integer keys back bit masks and seconds shown in a unit.
 * Floats back days with a time of day, flags back radio pairs, and strings back a drop-down
 * refilled from a callback on every load.
 */
#include "extra_values.h"

#include <cmath>
#include <limits>

#include "model/options.h"
#include "platform/codepage.h"

namespace quillon::pages {
namespace {

constexpr double kSecondsPerDay = 86400.0;

// The whole number an edit holds, 0 when it holds none (the page's validation refuses that
// before anything is stored).
int64_t EditNumber(const QLineEdit* edit) {
  bool ok = false;
  const qlonglong value = edit->text().toLongLong(&ok);
  return ok ? value : 0;
}

// Saturates instead of wrapping: 3,000,000 hours are 10,800,000,000 seconds and store as
// 2147483647.
int32_t ClampToInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

int32_t TIntegerExtra::Read(TOptions& options) const {
  return options.ReadInteger(Section(), Key(), default_);
}

bool TIntegerExtra::Write(TOptions& options, const int32_t& value) const {
  return options.WriteInteger(Section(), Key(), value);
}

TBitsExtra::TBitsExtra(std::vector<QCheckBox*> boxes, std::string section, std::string key,
                       int32_t default_value)
    : TIntegerExtra(std::move(section), std::move(key), default_value), boxes_(std::move(boxes)) {}

int32_t TBitsExtra::Collect() const {
  uint32_t bits = 0;
  for (size_t i = 0; i < boxes_.size(); ++i) {
    // Bit i comes from box i, so boxes 0 and 2 checked give 5.
    if (boxes_[i]->isChecked()) bits |= 1u << i;
  }
  return static_cast<int32_t>(bits);
}

void TBitsExtra::Show(const int32_t& value) {
  for (size_t i = 0; i < boxes_.size(); ++i) {
    // Bits above the last box are not shown, and Collect returns them as 0.
    boxes_[i]->setChecked((static_cast<uint32_t>(value) >> i) & 1u);
  }
}

double TimeOfDayFromText(const QString& text) {
  QString digits = text;
  // The mask shows unfilled places as blanks, so " 5.3 . 0" reads as "05.30.00".
  digits.replace(QLatin1Char(' '), QLatin1Char('0'));
  // The fields start at 0, 3 and 6, skipping the separators, which are not checked.
  const int starts[] = {0, 3, 6};
  int fields[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    bool ok = false;
    fields[i] = digits.mid(starts[i], 2).toInt(&ok);
    // A text too short to hold a full two-character field gives 0.
    if (!ok || digits.mid(starts[i], 2).size() != 2) return 0;
  }
  // For example, "12.30.00" gives 0.5 + 30 / 1440 = 0.5208333.
  return fields[0] / 24.0 + fields[1] / 1440.0 + fields[2] / kSecondsPerDay;
}

TDaysTimeExtra::TDaysTimeExtra(QLineEdit* days, QLineEdit* time, std::string section,
                               std::string key, double default_value)
    : TSnapshotExtra(std::move(section), std::move(key)),
      days_(days),
      time_(time),
      default_(default_value) {}

double TDaysTimeExtra::Collect() const {
  // Adds the whole days of the days edit: 2 with "06.00.00" gives 2.25.
  return TimeOfDayFromText(time_->displayText()) + static_cast<double>(EditNumber(days_));
}

double TDaysTimeExtra::Read(TOptions& options) const {
  return options.ReadFloat(Section(), Key(), default_);
}

bool TDaysTimeExtra::Write(TOptions& options, const double& value) const {
  return options.WriteFloat(Section(), Key(), value);
}

void TDaysTimeExtra::Show(const double& value) {
  // To the nearest second: 10 minutes are stored as 0.00694444444, a hair under 600 seconds.
  const double bounded = std::clamp(value, 0.0, 1e9);
  const auto seconds = static_cast<int64_t>(std::llround(bounded * kSecondsPerDay));
  // For example, 1.5208333 * 86400 rounds to 131400 seconds, which gives 1 day and 45000 seconds,
  // shown as "12.30.00".
  const int64_t days = seconds / 86400;
  const int64_t rest = seconds % 86400;
  days_->setText(QString::number(days));
  time_->setText(QStringLiteral("%1.%2.%3")
                     .arg(rest / 3600, 2, 10, QLatin1Char('0'))
                     .arg(rest / 60 % 60, 2, 10, QLatin1Char('0'))
                     .arg(rest % 60, 2, 10, QLatin1Char('0')));
}

bool TDaysTimeExtra::Same(const double& a, const double& b) const {
  // Truncates both values to seven decimals before comparing. So 0.00694444444 and 0.0069444449
  // both give 69444, and the rounding done by Show does not count as a change.
  return static_cast<int64_t>(a * 1e7) == static_cast<int64_t>(b * 1e7);
}

QStringList TimeUnitItems() {
  // Same order as kUnitSeconds, since a combo index picks the factor.
  return {QStringLiteral("Hours"), QStringLiteral("Minutes"), QStringLiteral("Seconds")};
}

TUnitSecondsExtra::TUnitSecondsExtra(QLineEdit* value, QComboBox* unit, std::string section,
                                     std::string key, int32_t default_value)
    : TIntegerExtra(std::move(section), std::move(key), default_value),
      value_(value),
      unit_(unit) {}

int32_t TUnitSecondsExtra::Collect() const {
  const int index = unit_->currentIndex();
  // With no unit selected, the value collects as 0.
  if (index < 0 || index >= static_cast<int>(kUnitSeconds.size())) return 0;
  // For example, 5 with "Minutes" gives 300.
  return ClampToInt32(EditNumber(value_) * kUnitSeconds[static_cast<size_t>(index)]);
}

void TUnitSecondsExtra::Show(const int32_t& value) {
  int index = 0;
  while (value % kUnitSeconds[static_cast<size_t>(index)] != 0) ++index;
  unit_->setCurrentIndex(index);
  value_->setText(QString::number(value / kUnitSeconds[static_cast<size_t>(index)]));
}

TRadioFlagExtra::TRadioFlagExtra(QRadioButton* off, QRadioButton* on, std::string section,
                                 std::string key, bool default_value)
    : TSnapshotExtra(std::move(section), std::move(key)),
      off_(off),
      on_(on),
      default_(default_value) {}

bool TRadioFlagExtra::Read(TOptions& options) const {
  return options.ReadBool(Section(), Key(), default_);
}

bool TRadioFlagExtra::Write(TOptions& options, const bool& value) const {
  return options.WriteBool(Section(), Key(), value);
}

void TRadioFlagExtra::Show(const bool& value) {
  (value ? on_ : off_)->setChecked(true);
}

TChoiceExtra::TChoiceExtra(QComboBox* combo, TItems items, std::string section, std::string key)
    : TSnapshotExtra(std::move(section), std::move(key)), combo_(combo), items_(std::move(items)) {}

void TChoiceExtra::Load(TOptions& options) {
  // The items are refilled before the base Load runs, because Show looks the stored name up among
  // them.
  combo_->clear();
  for (const std::string& item : items_())
    combo_->addItem(QString::fromStdU16String(platform::AnsiToWide(item)));
  TSnapshotExtra::Load(options);
}

std::string TChoiceExtra::Collect() const {
  // Converted from UTF-16 to the ANSI code page, the reverse of the conversion used when filling.
  return platform::WideToAnsi(combo_->currentText().toStdU16String());
}

std::string TChoiceExtra::Read(TOptions& options) const {
  // A missing key reads as empty, and Show turns that into no selection.
  return options.ReadString(Section(), Key(), "");
}

bool TChoiceExtra::Write(TOptions& options, const std::string& value) const {
  return options.WriteString(Section(), Key(), value);
}

void TChoiceExtra::Show(const std::string& value) {
  // findText gives -1 for a name not among the items, so such a name also selects nothing.
  combo_->setCurrentIndex(
      value.empty() ? -1
                    : combo_->findText(QString::fromStdU16String(platform::AnsiToWide(value))));
}

}  // namespace quillon::pages

/*
 * Edits the quota limits as a grid of switch and value rows and copies quotas between TQuota and
 * record fields. Limit i uses key kFirstQuotaKey + i for both its on/off flag and its value. Sizes
 * are kept in bytes in the record but shown in KB: Load divides by 1024, Store multiplies back and
 * caps at the 32-bit maximum, and the validator keeps typed values small enough for that product
 * to fit.
 */
#include "pages/mailboxes/quotas.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QValidator>
#include <limits>

namespace quillon::pages {
namespace {

struct TLimitRow {
  const char* caption;
  bool kilobytes;
};

// Rows follow TQuota::Limit order, so row i is limit i and key kFirstQuotaKey + i; kilobytes marks
// the rows shown in KB.
const TLimitRow kLimits[kQuotaCount] = {
    {"Maximum Account Size (KB):", true},
    {"Maximum Message Count:", false},
    {"Maximum Incoming Message Size (KB):", true},
    {"Maximum Outgoing Message Size (KB):", true},
    {"Limit Daily Outgoing Traffic to (KB):", true},
    {"Limit Daily Outgoing Message Count:", false},
    {"Maximum recipients per message:", false},
};

constexpr uint64_t kMaxStored = std::numeric_limits<uint32_t>::max();

// Digits only, up to the largest value that still fits the stored 32 bits: a size in KB stops
// at 4194303, so that the bytes it stands for are never cut short.
class TLimitValidator : public QValidator {
 public:
  TLimitValidator(uint64_t max, QObject* parent) : QValidator(parent), max_(max) {}
  State validate(QString& input, int&) const override {
    // An empty field is Intermediate so it can be cleared while typing; Store then reads it as 0.
    if (input.isEmpty()) return Intermediate;
    for (QChar c : input)
      if (!c.isDigit()) return Invalid;
    bool ok = false;
    const qulonglong value = input.toULongLong(&ok);
    // A count row accepts up to 4294967295; 4294967296 is refused.
    return ok && value <= max_ ? Acceptable : Invalid;
  }

 private:
  uint64_t max_;
};

}  // namespace

void QuotaToItem(const TQuota& quota, TSepDataContainer& item) {
  for (int i = 0; i < kQuotaCount; ++i) {
    const auto limit = static_cast<TQuota::Limit>(i);
    item.SetBool(kFirstQuotaKey + i, quota.Enabled(limit));
    // The unsigned value goes in as an int32 bit pattern and QuotaOfItem casts it back, so
    // 4294967295 is kept as -1 and returns as 4294967295.
    item.SetInt(kFirstQuotaKey + i, static_cast<int32_t>(quota.Value(limit)));
  }
}

TQuota QuotaOfItem(const TSepDataContainer& item) {
  TQuota quota;
  for (int i = 0; i < kQuotaCount; ++i) {
    const auto limit = static_cast<TQuota::Limit>(i);
    quota.SetEnabled(limit, item.GetBool(kFirstQuotaKey + i));
    quota.SetValue(limit, static_cast<uint32_t>(item.GetInt(kFirstQuotaKey + i)));
  }
  return quota;
}

TQuotaTab::TQuotaTab(QWidget* parent) : QWidget(parent) {
  auto* grid = new QGridLayout(this);
  for (int i = 0; i < kQuotaCount; ++i) {
    switches_[i] = new QCheckBox(QString::fromLatin1(kLimits[i].caption), this);
    values_[i] = new QLineEdit(this);
    values_[i]->setValidator(
        new TLimitValidator(kLimits[i].kilobytes ? kMaxStored / 1024 : kMaxStored, values_[i]));
    values_[i]->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000000000")));
    QLineEdit* value = values_[i];
    // Unchecking the switch disables the value field, keeping its text.
    connect(switches_[i], &QCheckBox::toggled, value, &QLineEdit::setEnabled);
    grid->addWidget(switches_[i], i, 0);
    grid->addWidget(values_[i], i, 1);
  }
  // The spare column and row take the extra space, keeping the rows packed at the top left.
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(kQuotaCount, 1);
}

void TQuotaTab::Load(const TSepDataContainer& item) {
  for (int i = 0; i < kQuotaCount; ++i) {
    uint32_t value = static_cast<uint32_t>(item.GetInt(kFirstQuotaKey + i));
    // Bytes become KB rounding down, so 1536 bytes show as 1.
    if (kLimits[i].kilobytes) value /= 1024;
    values_[i]->setText(QString::number(value));
    switches_[i]->setChecked(item.GetBool(kFirstQuotaKey + i));
    // Set here as well, because setChecked emits no toggled signal when the state does not change.
    values_[i]->setEnabled(switches_[i]->isChecked());
  }
}

void TQuotaTab::Store(TSepDataContainer& item) const {
  for (int i = 0; i < kQuotaCount; ++i) {
    bool ok = false;
    uint64_t value = values_[i]->text().toULongLong(&ok);
    // Text that does not parse, such as an empty field, stores 0.
    if (!ok) value = 0;
    // Multiplied in 64 bits, so 4194303 KB gives 4294966272 bytes without overflow.
    if (kLimits[i].kilobytes) value *= 1024;
    item.SetBool(kFirstQuotaKey + i, switches_[i]->isChecked());
    // Capped at 4294967295 before the 32-bit cast.
    item.SetInt(kFirstQuotaKey + i, static_cast<int32_t>(std::min(value, kMaxStored)));
  }
}

}  // namespace quillon::pages

#pragma once
// The quota limits of a domain or a user as the editors hold them: for each of the seven limits
// a switch (flag) and a value (integer) under the keys 201 to 207, and the "Quotas" tab that
// edits them. Sizes are shown in KB and kept in bytes.

#include <QWidget>
#include <array>

#include "editing/containers/sep_data_container.h"
#include "model/field_codecs.h"

class QCheckBox;
class QLineEdit;

namespace quillon::pages {

inline constexpr int32_t kFirstQuotaKey = 201;
inline constexpr int kQuotaCount = 7;

// The stored quota block into the keys 201 to 207 and back.
void QuotaToItem(const TQuota& quota, TSepDataContainer& item);
TQuota QuotaOfItem(const TSepDataContainer& item);

class TQuotaTab : public QWidget {
 public:
  explicit TQuotaTab(QWidget* parent = nullptr);

  void Load(const TSepDataContainer& item);
  void Store(TSepDataContainer& item) const;
  QCheckBox* Switch(int limit) const { return switches_[limit]; }
  QLineEdit* Value(int limit) const { return values_[limit]; }

 private:
  std::array<QCheckBox*, kQuotaCount> switches_{};
  std::array<QLineEdit*, kQuotaCount> values_{};
};

}  // namespace quillon::pages

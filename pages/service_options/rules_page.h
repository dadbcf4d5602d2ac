#pragma once
// The default levels of the two rule sets (section Common): three switches, and level meters
// packed three bits each into four integer keys.

#include <span>
#include <vector>

#include "editing/grid_qt/rulezzz_meter.h"
#include "pages/service_options/option_rows.h"
#include "pages/service_options/service_page.h"

namespace quillon::pages::service {

// One integer key of meters: meter n keeps its level code in bits 3n to 3n+2.
struct TLevelKey {
  const char* key;
  int32_t default_value;
  const char* title;
  std::vector<const char*> meters;
  // The place of the switch that enables the box, or -1 when none does.
  int enabled_by = -1;
};

// The meters' levels of a stored value, and the value of levels (bits no meter holds are 0).
std::vector<int> LevelsOfValue(int32_t value, size_t meters);
int32_t ValueOfLevels(const std::vector<int>& levels);

class TRulesOptionsPage : public TServicePage {
 public:
  TRulesOptionsPage(TRefHolder<TOptions> options, QWidget* parent);

  static std::span<const TOptionRow> Rows();
  static std::span<const TLevelKey> LevelKeys();

  // The meters of a key, in bit order.
  const std::vector<TRulezzzMeter*>& Meters(size_t key) const { return meters_[key]; }

 protected:
  void ReadExtra(TOptions& options) override;
  bool WriteExtra(TOptions& options) override;
  void ShowExtra() override;
  bool OwnExtraModified() override;
  void UpdateEnabling() override;

 private:
  int32_t Shown(size_t key) const;

  TRowControls controls_;
  std::vector<std::vector<TRulezzzMeter*>> meters_;
  std::vector<int32_t> stored_;
};

}  // namespace quillon::pages::service

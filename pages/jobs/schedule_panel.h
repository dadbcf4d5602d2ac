#pragma once
// The details of one schedule: its name, the weekdays it runs on, and when: once at a time of
// day, every so many minutes or hours (optionally only between two times of day), or not at all.
// The schedules page shows it under its grid; the "New Schedule" dialog embeds it.
//
// The panel classes keep the names the console's settings file knows them by: each names the
// section that remembers its panel's height.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <array>

#include "editing/frames_qt/details_panel.h"

namespace quillon::pages {

// The keys of a schedule row.
enum TScheduleKey : int32_t {
  kScheduleName = 1,
  kScheduleDays = 7,
  kScheduleMode = 59,
  kScheduleDescription = 63,
  kScheduleStart = 64,
  kScheduleEnd = 65,
  kScheduleInterval = 66,
  kScheduleOnceAt = 67,
};

// The interval of a new schedule, seconds.
inline constexpr int32_t kNewScheduleInterval = 1800;

class TScheduleDetailsEdFrame : public TQtDetailsPanel {
 public:
  explicit TScheduleDetailsEdFrame(QWidget* parent = nullptr);
  // An empty name is refused even when nothing changed; the rest only when something did.
  bool Validate(bool show_errors) override;

  QLineEdit* name_edit;
  std::array<QCheckBox*, 7> day_boxes;  // Sunday first
  QRadioButton* once_button;
  QRadioButton* every_button;
  QRadioButton* disabled_button;
  QLineEdit* once_at_edit;
  QLineEdit* interval_edit;
  QComboBox* unit_combo;  // "Minutes", "Hours"
  QCheckBox* between_box;
  QLineEdit* start_edit;
  QLineEdit* end_edit;

 protected:
  void LoadControls() override;
  void StoreControls() override;
  void InitNew(TSepDataContainer& work_copy) override;

 private:
  void UpdateEnabling();
  bool Fail(bool show_errors, const char* text, QWidget* field);

  QButtonGroup* modes_;
};

}  // namespace quillon::pages

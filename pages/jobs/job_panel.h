#pragma once
// What the details of both kinds of collection job share: the "Schedules" tab, the "Run Now!"
// button (only for a job the server has stored), and the stored password behind its placeholder.

#include <QPushButton>
#include <QTabWidget>
#include <functional>
#include <vector>

#include "editing/frames_qt/details_panel.h"
#include "pages/jobs/schedule_chooser.h"

namespace quillon::pages {

// The key of a job row that owns the list of its schedule numbers.
inline constexpr int32_t kJobSchedules = 71;

// The numbers of the list under the key (none when there is no list).
std::vector<int32_t> ScheduleNumbers(const TSepDataContainer& row);
void SetScheduleNumbers(TSepDataContainer& row, const std::vector<int32_t>& numbers);

class TJobPanel : public TQtDetailsPanel {
 public:
  TJobPanel(TDrivers& drivers, QWidget* parent);

  // Takes up the job; "Run Now!" is offered for a stored one.
  bool Edit(TSepDataContainer* record, TRefObject* set) override;
  bool IsModified() override { return TQtDetailsPanel::IsModified() || chooser->Changed(); }
  // The job's number, 0 while it is not stored.
  int32_t JobNumber() const;

  // Told with the job's number when "Run Now!" is clicked.
  std::function<void(int32_t number)> OnRunNow;

  QTabWidget* tabs;
  QPushButton* run_now_button;
  TScheduleChooser* chooser;

 protected:
  // The stored job's buttons, enabled or not.
  virtual void EnableStoredJobButtons(bool stored);
};

}  // namespace quillon::pages

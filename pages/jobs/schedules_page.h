#pragma once
// The schedules page: every schedule of the server in the grid (name and what it does), the
// selected one in the details panel.

#include <QWidget>

#include "pages/jobs/numbered_list_page.h"
#include "pages/jobs/schedule_panel.h"

namespace quillon {
class TSchedule;
}

namespace quillon::pages {

class TSchedulesPage : public TNumberedListPage {
 public:
  explicit TSchedulesPage(QWidget* parent = nullptr);

  TScheduleDetailsEdFrame& Panel() const {
    return static_cast<TScheduleDetailsEdFrame&>(DetailsPanel());
  }
  // The object is the schedule set (TSchedules).
  void SetObject(TRefObject* object) override;

 protected:
  void SetupColumns() override;
  bool SaveItem(TDataItem& item) override;
};

// The row keys of a schedule record, its description among them.
void FillScheduleRow(TSepDataContainer& row, TSchedule& schedule);
// The fields of a schedule row's record, its number aside.
void AddScheduleFields(TBlockBuilder& block, const TSepDataContainer& row);

}  // namespace quillon::pages

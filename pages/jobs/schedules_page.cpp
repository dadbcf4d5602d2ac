/*
 * Lists the server's schedule set in the page's grid and saves edited rows back. FillScheduleRow
 * copies a stored schedule into a row under the same keys the details panel reads, adding a
 * freshly built description and its number under kLoadedKeyKey. AddScheduleFields goes the other
 * way, writing the record fields a save sends but neither the description nor the number.
 * SetObject refills the grid under a read operation, and SaveItem passes those fields to the base
 * page's SaveRecord together with the number field.
 */
#include "pages/jobs/schedules_page.h"

#include "model/schedule.h"
#include "pages/jobs/schedule_text.h"

namespace quillon::pages {

void FillScheduleRow(TSepDataContainer& row, TSchedule& schedule) {
  row.SetStr(kScheduleName, schedule.Name());
  row.SetStr(
      kScheduleDescription,
      ScheduleDescription(schedule.Days(), schedule.Mode(), schedule.OnceAt(), schedule.Interval(),
                          schedule.BetweenStart(), schedule.BetweenEnd()));
  row.SetInt(kScheduleStart, schedule.BetweenStart());
  row.SetInt(kScheduleEnd, schedule.BetweenEnd());
  row.SetInt(kScheduleInterval, schedule.Interval());
  row.SetInt(kScheduleOnceAt, schedule.OnceAt());
  row.SetInt(kScheduleDays, schedule.Days());
  row.SetInt(kScheduleMode, schedule.Mode());
  row.SetInt(kLoadedKeyKey, schedule.Number());
}

void AddScheduleFields(TBlockBuilder& block, const TSepDataContainer& row) {
  block.Str(TSchedule::kName, row.GetStr(kScheduleName))
      .Int(TSchedule::kBetweenStart, row.GetInt(kScheduleStart))
      .Int(TSchedule::kBetweenEnd, row.GetInt(kScheduleEnd))
      .Int(TSchedule::kInterval, row.GetInt(kScheduleInterval))
      .Int(TSchedule::kOnceAt, row.GetInt(kScheduleOnceAt))
      .Int(TSchedule::kDays, row.GetInt(kScheduleDays))
      .Int(TSchedule::kMode, row.GetInt(kScheduleMode));
}

TSchedulesPage::TSchedulesPage(QWidget* parent)
    : TNumberedListPage(std::make_unique<TScheduleDetailsEdFrame>(), parent) {
  setObjectName(QStringLiteral("TSchedulesEdFrame"));
  GridWidget()->SetOddColoring(true);
}

void TSchedulesPage::SetupColumns() {
  AddGridColumn(Grid(), kScheduleName, u"Name", 200, std::make_unique<TStringEditor>());
  // Description gets no editor; it is rebuilt by the details panel's StoreControls.
  AddGridColumn(Grid(), kScheduleDescription, u"Description", 400);
}

void TSchedulesPage::SetObject(TRefObject* object) {
  TNumberedListPage::SetObject(object);
  BeginFill();
  // An object that is not a TSchedules fills nothing, which leaves the grid empty.
  if (auto* schedules = dynamic_cast<TSchedules*>(Set())) {
    TReadOperation read(*schedules);
    schedules->ForEach([&](TSchedule& schedule) {
      TDataItem& item = Grid().Add();
      FillScheduleRow(item, schedule);
      // Rows read from the server are marked stored and unmodified, so only later edits count as
      // changes.
      item.SetStored(true);
      item.SetModified(false);
      return true;
    });
  }
  EndFill();
}

bool TSchedulesPage::SaveItem(TDataItem& item) {
  return SaveRecord(item, TSchedule::kNumber,
                    [&](TBlockBuilder& block) { AddScheduleFields(block, item); });
}

}  // namespace quillon::pages

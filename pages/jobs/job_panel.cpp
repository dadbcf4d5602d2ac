/*
 * Keeps a job's schedule numbers as a TSortedList under one row key. It also builds the panel both
 * job kinds share: a tab widget filling the panel, a Run Now button that passes the job's number
 * to OnRunNow, and a schedule chooser whose changes mark the panel modified.
 */
#include "pages/jobs/job_panel.h"

#include <QVBoxLayout>

#include "foundation/sorted_list.h"

namespace quillon::pages {

std::vector<int32_t> ScheduleNumbers(const TSepDataContainer& row) {
  std::vector<int32_t> numbers;
  // A missing list, or a list of another type, gives no numbers.
  if (const auto* list = dynamic_cast<const TSortedList*>(row.GetList(kJobSchedules))) {
    for (int i = 0; i < list->Count(); ++i) numbers.push_back(list->Value(i));
  }
  return numbers;
}

void SetScheduleNumbers(TSepDataContainer& row, const std::vector<int32_t>& numbers) {
  auto list = std::make_unique<TSortedList>();
  for (int32_t number : numbers) list->AddValue(number);
  row.SetList(kJobSchedules, std::move(list));
}

TJobPanel::TJobPanel(TDrivers& drivers, QWidget* parent) : TQtDetailsPanel(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tabs = new QTabWidget(this);
  layout->addWidget(tabs);
  // The button is parented to the panel but not laid out here; subclasses place it.
  run_now_button = new QPushButton(QStringLiteral("Run N&ow!"), this);
  run_now_button->setObjectName(QStringLiteral("btRunNow"));
  chooser = new TScheduleChooser(drivers, this);
  chooser->OnChanged = [this] { SetModified(true); };
  connect(run_now_button, &QPushButton::clicked, this, [this] {
    if (OnRunNow) OnRunNow(JobNumber());
  });
}

int32_t TJobPanel::JobNumber() const {
  const TSepDataContainer* work = WorkCopy();
  // The result is 0 with no work copy or for a job not yet stored, so OnRunNow never gets a real
  // number for an unsaved job.
  return work != nullptr && work->Stored() ? work->GetInt(kLoadedKeyKey) : 0;
}

bool TJobPanel::Edit(TSepDataContainer* record, TRefObject* set) {
  if (!TQtDetailsPanel::Edit(record, set)) return false;
  // The button state is set only after the base Edit accepts the record.
  EnableStoredJobButtons(JobNumber() != 0);
  return true;
}

void TJobPanel::EnableStoredJobButtons(bool stored) {
  run_now_button->setEnabled(stored);
}

}  // namespace quillon::pages

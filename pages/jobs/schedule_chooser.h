#pragma once
// The "Schedules" tab of a collection job: the schedules the job does not use and those it does,
// moved between the two lists with "Add" and "Remove"; "New..." creates a schedule at once (it
// stays even when the job's changes are dropped) and puts it among those used.

#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <vector>

namespace quillon {
class TDrivers;
class TSchedule;
}  // namespace quillon

namespace quillon::pages {

class TScheduleChooser : public QWidget {
 public:
  TScheduleChooser(TDrivers& drivers, QWidget* parent = nullptr);

  // Shows every schedule of the server, those whose numbers are given among the used ones (none
  // given: all unused), and clears the changed flag.
  void Load(const std::vector<int32_t>* used);
  // The numbers of the used schedules in their order; clears the changed flag.
  std::vector<int32_t> Store();
  bool Changed() const { return changed_; }
  // Told on every change of the choice.
  std::function<void()> OnChanged;

  QTreeWidget* unused_list;
  QTreeWidget* used_list;
  QPushButton* new_button;
  QPushButton* add_button;
  QPushButton* remove_button;

 private:
  void Move(QTreeWidget* from, QTreeWidget* to);
  void NewClicked();
  void UpdateButtons();
  void SetChanged();

  TDrivers& drivers_;
  bool changed_ = false;
};

// Asks for a new schedule in the "New Schedule" dialog and inserts it into the server's schedule
// set; the stored record (the caller releases it), or nullptr when cancelled or refused.
TSchedule* NewSchedule(TDrivers& drivers, QWidget* parent);

}  // namespace quillon::pages

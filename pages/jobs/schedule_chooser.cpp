/*
 * Lets a job pick its schedules from two lists: unused schedules above and used ones below. Add
 * and Remove move the selected rows between the lists, and New creates a schedule straight into
 * the used list. Load fills both lists from the schedule set and clears the changed mark. Store
 * returns the used numbers, read from each item's user-role data, and clears the mark again. Each
 * move or new schedule sets the mark and calls OnChanged. NewSchedule edits a schedule in a dialog
 * and inserts it into the set.
 */
#include "pages/jobs/schedule_chooser.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "model/registry_sets.h"
#include "pages/jobs/numbered_list_page.h"
#include "pages/jobs/schedule_panel.h"
#include "pages/jobs/schedule_text.h"
#include "pages/jobs/schedules_page.h"
#include "platform/codepage.h"

namespace quillon::pages {

namespace {

QTreeWidget* ScheduleList(QWidget* parent, const char* name) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Description")});
  list->setColumnWidth(0, 150);
  list->setColumnWidth(1, 450);
  return list;
}

// Keeps the schedule's number in the item's user-role data, which Store reads back.
QTreeWidgetItem* ScheduleItem(TSchedule& schedule) {
  auto* item = new QTreeWidgetItem;
  item->setText(0, QString::fromStdU16String(platform::AnsiToWide(schedule.Name())));
  item->setText(1, QString::fromStdString(ScheduleDescription(
                       schedule.Days(), schedule.Mode(), schedule.OnceAt(), schedule.Interval(),
                       schedule.BetweenStart(), schedule.BetweenEnd())));
  item->setData(0, Qt::UserRole, schedule.Number());
  return item;
}

}  // namespace

TScheduleChooser::TScheduleChooser(TDrivers& drivers, QWidget* parent)
    : QWidget(parent), drivers_(drivers) {
  auto* layout = new QVBoxLayout(this);
  auto* unused_label = new QLabel(QStringLiteral("Do&n't Use Schedules:"), this);
  unused_list = ScheduleList(this, "lvSchedulesOut");
  unused_label->setBuddy(unused_list);
  auto* buttons = new QHBoxLayout;
  new_button = new QPushButton(QStringLiteral("Ne&w..."), this);
  add_button = new QPushButton(QStringLiteral("A&dd"), this);
  remove_button = new QPushButton(QStringLiteral("Re&move"), this);
  add_button->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  remove_button->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
  buttons->addWidget(new_button);
  buttons->addStretch(1);
  buttons->addWidget(add_button);
  buttons->addWidget(remove_button);
  buttons->addStretch(1);
  auto* used_label = new QLabel(QStringLiteral("&Use Schedules:"), this);
  used_list = ScheduleList(this, "lvSchedulesIn");
  used_label->setBuddy(used_list);
  layout->addWidget(unused_label);
  layout->addWidget(unused_list, 1);
  layout->addLayout(buttons);
  layout->addWidget(used_label);
  layout->addWidget(used_list, 1);

  connect(add_button, &QPushButton::clicked, this, [this] { Move(unused_list, used_list); });
  connect(remove_button, &QPushButton::clicked, this, [this] { Move(used_list, unused_list); });
  connect(new_button, &QPushButton::clicked, this, [this] { NewClicked(); });
  for (QTreeWidget* list : {unused_list, used_list})
    connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateButtons(); });
  UpdateButtons();
}

// A null list puts every schedule in the unused list. A used number with no schedule in the set is
// dropped, so a later Store leaves it out. If the set cannot be opened, both lists stay empty.
void TScheduleChooser::Load(const std::vector<int32_t>* used) {
  changed_ = false;
  unused_list->clear();
  used_list->clear();
  TRefHolder<TSchedules> schedules(OpenSchedules(drivers_));
  if (schedules) {
    TReadOperation read(*schedules);
    schedules->ForEach([&](TSchedule& schedule) {
      const bool in_use = used != nullptr &&
                          std::find(used->begin(), used->end(), schedule.Number()) != used->end();
      (in_use ? used_list : unused_list)->addTopLevelItem(ScheduleItem(schedule));
      return true;
    });
  }
  UpdateButtons();
}

// Returns the numbers in the used list's display order.
std::vector<int32_t> TScheduleChooser::Store() {
  std::vector<int32_t> numbers;
  for (int i = 0; i < used_list->topLevelItemCount(); ++i)
    numbers.push_back(used_list->topLevelItem(i)->data(0, Qt::UserRole).toInt());
  changed_ = false;
  return numbers;
}

// Takes items out from the highest index down, so the lower indexes are still valid, then appends
// them in list order. For example, with rows 3 and 1 selected, it takes row 3 and then row 1, and
// appends row 1 and then row 3.
void TScheduleChooser::Move(QTreeWidget* from, QTreeWidget* to) {
  const QList<QTreeWidgetItem*> selected = from->selectedItems();
  if (selected.isEmpty()) return;
  // In list order, whatever order they were selected in.
  std::vector<std::pair<int, QTreeWidgetItem*>> ordered;
  for (QTreeWidgetItem* item : selected)
    ordered.emplace_back(from->indexOfTopLevelItem(item), item);
  std::sort(ordered.begin(), ordered.end());
  for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) from->takeTopLevelItem(it->first);
  for (const auto& [index, item] : ordered) to->addTopLevelItem(item);
  SetChanged();
  UpdateButtons();
}

// NewSchedule has already inserted the schedule into the set; here it only joins the used list.
void TScheduleChooser::NewClicked() {
  TRefHolder<TSchedule> schedule(NewSchedule(drivers_, this));
  if (!schedule) return;
  used_list->addTopLevelItem(ScheduleItem(*schedule));
  SetChanged();
}

void TScheduleChooser::UpdateButtons() {
  add_button->setEnabled(!unused_list->selectedItems().isEmpty());
  remove_button->setEnabled(!used_list->selectedItems().isEmpty());
}

void TScheduleChooser::SetChanged() {
  changed_ = true;
  if (OnChanged) OnChanged();
}

// Returns null when the set cannot be opened or the dialog is cancelled. Otherwise it builds a
// block holding a new number from AddNewNumber and the panel's fields, and inserts it under a
// write operation.
TSchedule* NewSchedule(TDrivers& drivers, QWidget* parent) {
  TRefHolder<TSchedules> schedules(OpenSchedules(drivers));
  if (!schedules) return nullptr;
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("TfmNewSchedule"));
  dialog.setWindowTitle(QStringLiteral("New Schedule"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* panel = new TScheduleDetailsEdFrame(&dialog);
  layout->addWidget(panel);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  panel->Edit(nullptr, schedules.get());
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    // Everything is checked here, also what was left as it came.
    panel->SetModified(true);
    if (panel->Validate(true)) dialog.accept();
  });
  panel->FocusFirstField();
  if (dialog.exec() != QDialog::Accepted) return nullptr;
  // Set again after the dialog closes, before EndEdit(true), just as the OK handler set it before
  // Validate.
  panel->SetModified(true);
  panel->EndEdit(true);
  TWriteOperation write(*schedules);
  TBlockBuilder block;
  AddNewNumber(*schedules, block, TSchedule::kNumber);
  AddScheduleFields(block, *panel->WorkCopy());
  return schedules->Insert(block.Build().data());
}

}  // namespace quillon::pages

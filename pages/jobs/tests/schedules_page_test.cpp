// The schedules page over a demo folder: what the details show, the validation texts with the
// field they focus, and changes read back through the store after Apply.
#include "pages/jobs/schedules_page.h"

#include <gtest/gtest.h>

#include <QTest>

#include "model/registry_sets.h"
#include "pages/jobs/schedule_text.h"
#include "pages/jobs/tests/jobs_fixture.h"

namespace quillon::pages {
namespace {

using testing::JobsPageFixture;
using testing::ScopedTimeZone;

// Each focus target comes through a function returning QWidget*, because the table mixes line
// edits and a button, which one pointer-to-member type could not hold.
QWidget* NameEdit(TScheduleDetailsEdFrame& panel) {
  return panel.name_edit;
}
QWidget* IntervalEdit(TScheduleDetailsEdFrame& panel) {
  return panel.interval_edit;
}
// The period's edit is disabled outside the "Every" mode: its mode button takes the focus.
QWidget* EveryButton(TScheduleDetailsEdFrame& panel) {
  return panel.every_button;
}

class SchedulesPageTest : public JobsPageFixture {
 protected:
  // Each call closes the shown page and builds a new one through Show.
  TSchedulesPage& Page() { return Show<TSchedulesPage>(shell::TPageKind::kSchedules); }

  // The stored schedule with the name, read through a set of its own.
  static TRefHolder<TSchedule> Stored(TDrivers& drivers, const std::string& name) {
    // Opens a set of its own and walks every schedule from the first, under a read operation,
    // returning the first whose name matches. The holder is empty when the set cannot be opened or
    // no name matches.
    TRefHolder<TSchedules> schedules(OpenSchedules(drivers));
    TSchedule* found = nullptr;
    if (!schedules) return TRefHolder<TSchedule>();
    TReadOperation read(*schedules);
    for (TSchedule* s = schedules->Next(nullptr, false); s != nullptr;
         s = schedules->Next(s, true)) {
      if (s->Name() == name) {
        found = s;
        break;
      }
    }
    return TRefHolder<TSchedule>(found);
  }
};

// UTC fixes the times in the descriptions. Column 0 holds the name and column 1 the description.
TEST_F(SchedulesPageTest, TheGridDescribesEverySchedule) {
  ScopedTimeZone utc("UTC");
  TSchedulesPage& page = Page();
  ASSERT_EQ(page.Grid().RowCount(), 2);
  EXPECT_EQ(page.Grid().CellText(0, 0), u"Every 15 minutes");
  EXPECT_EQ(page.Grid().CellText(0, 1), u"Every 15 minutes (Sun, Mon, Tue, Wed, Thu, Fri, Sat)");
  EXPECT_EQ(page.Grid().CellText(1, 1), u"Once At 02:00 (Mon, Tue, Wed, Thu, Fri)");
  // The first row is in the details, nothing is changed.
  EXPECT_EQ(page.Panel().name_edit->text(), QStringLiteral("Every 15 minutes"));
  // The first row is in "Every" mode, which disables both the once-at and start edits.
  EXPECT_TRUE(page.Panel().every_button->isChecked());
  EXPECT_FALSE(page.Panel().once_at_edit->isEnabled());
  EXPECT_FALSE(page.Panel().start_edit->isEnabled());
  EXPECT_FALSE(page.IsModified());
}

// Whole hours show in hours, anything else in minutes. For example, 5400 s shows as 90 Minutes and
// 7200 s as 2 Hours, while 86400 + 600 s shows as 10 Minutes, as if only the part past a whole day
// counted.
TEST_F(SchedulesPageTest, TheIntervalShowsInMinutesUnlessWholeHours) {
  TSchedulesPage& page = Page();
  struct Case {
    int32_t seconds;
    const char* shown;
    const char* unit;
  } cases[] = {
      {5400, "90", "Minutes"}, {7200, "2", "Hours"},           {900, "15", "Minutes"},
      {3600, "1", "Hours"},    {86400 + 600, "10", "Minutes"},
  };
  // The grid's own row item is changed, and Edit reloads the panel from it, which must not mark
  // the panel modified.
  TDataItem& row = page.Grid().RowItem(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    row.SetInt(kScheduleInterval, c.seconds);
    ASSERT_TRUE(page.Panel().Edit(&row, page.Object()));
    EXPECT_EQ(page.Panel().interval_edit->text(), QString::fromLatin1(c.shown));
    EXPECT_EQ(page.Panel().unit_combo->currentText(), QString::fromLatin1(c.unit));
    EXPECT_FALSE(page.Panel().IsModified());
  }
}

// 24 hours, or 1440 minutes, is refused while 23 hours and 1439 minutes pass, and a number too
// long to read counts as a bad format. In "Once" mode the interval edit is disabled, so the focus
// goes to the "Every" button.
TEST_F(SchedulesPageTest, ValidationTellsWhatIsWrongAndFocusesTheField) {
  TSchedulesPage& page = Page();
  ASSERT_TRUE(ShowActive());
  TScheduleDetailsEdFrame& panel = page.Panel();
  struct Case {
    const char* name;
    bool once;  // else every
    const char* interval;
    int unit;          // 0 minutes, 1 hours
    const char* told;  // nullptr: valid
    QWidget* (*focus)(TScheduleDetailsEdFrame& panel);
  } cases[] = {
      {"", false, "15", 0, "Name can't be empty", NameEdit},
      {"x", false, "", 0, "Invalid period format", IntervalEdit},
      // The period is checked whatever the mode.
      {"x", true, "24", 1, "Period must be less then 24 hours", EveryButton},
      {"x", false, "1440", 0, "Period must be less then 24 hours", IntervalEdit},
      {"x", false, "99999999999999999999", 1, "Invalid period format", IntervalEdit},
      {"x", false, "23", 1, nullptr, nullptr},
      {"x", false, "1439", 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.interval);
    // Reloading row 0 before each case starts every case from the same stored values.
    ASSERT_TRUE(page.Panel().Edit(&page.Grid().RowItem(0), page.Object()));
    panel.name_edit->setText(QString::fromLatin1(c.name));
    (c.once ? panel.once_button : panel.every_button)->click();
    panel.interval_edit->setText(QString::fromLatin1(c.interval));
    panel.unit_combo->setCurrentIndex(c.unit);
    confirmations_.told.clear();
    EXPECT_EQ(panel.Validate(true), c.told == nullptr);
    if (c.told != nullptr) {
      EXPECT_EQ(confirmations_.told, std::vector<std::string>{c.told});
      QWidget* focus = c.focus(panel);
      EXPECT_TRUE(QTest::qWaitFor([&] { return focus->hasFocus(); }, 1000));
    } else {
      EXPECT_TRUE(confirmations_.told.empty());
    }
    // Clears the modified state, so the next case's Edit starts clean.
    panel.SetModified(false);
  }
}

// A stored row with an empty name loaded unchanged still fails validation.
TEST_F(SchedulesPageTest, AStoredScheduleWithoutNameIsRefusedEvenUnchanged) {
  TSchedulesPage& page = Page();
  TDataItem& row = page.Grid().RowItem(0);
  row.SetStr(kScheduleName, "");
  ASSERT_TRUE(page.Panel().Edit(&row, page.Object()));
  EXPECT_FALSE(page.Panel().IsModified());
  EXPECT_FALSE(page.Panel().Validate(false));
  // A new schedule nobody touched is not saved, so it holds nothing up.
  page.Execute(TPageAction::Add);
  EXPECT_TRUE(page.Panel().IsNew());
  EXPECT_TRUE(page.Panel().Validate(false));
}

TEST_F(SchedulesPageTest, ANewScheduleIsStoredWithItsTimesInUtc) {
  // Two hours east of UTC: local midnight is 22:00 UTC.
  ScopedTimeZone east("UTC-2");
  TSchedulesPage& page = Page();
  page.Execute(TPageAction::Add);
  TScheduleDetailsEdFrame& panel = page.Panel();
  EXPECT_EQ(panel.once_at_edit->text(), QStringLiteral("00:00"));
  EXPECT_EQ(panel.interval_edit->text(), QStringLiteral("30"));
  panel.name_edit->setText(QStringLiteral("Weekdays"));
  // Day box i maps to day bit i, so clearing boxes 0 and 6 leaves 0x7F minus bits 0 and 6, giving
  // 0x3E.
  panel.day_boxes[0]->setChecked(false);
  panel.day_boxes[6]->setChecked(false);
  ASSERT_TRUE(page.Apply());
  EXPECT_FALSE(page.IsModified());

  TRefHolder<TSchedule> stored = Stored(drivers_, "Weekdays");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->OnceAt(), 79200);
  EXPECT_EQ(stored->Days(), 0x3E);
  EXPECT_EQ(stored->Mode(), TSchedule::kOnce);
  // The default interval of 30 shown in minutes stores as 1800 seconds.
  EXPECT_EQ(stored->Interval(), 1800);
  // The row took the number the store gave.
  ASSERT_TRUE(page.Grid().FindRow(kScheduleName, "Weekdays"));
  // After Apply, the grid row carries the number the store assigned.
  EXPECT_EQ(RowNumber(*page.Grid().Selected()), stored->Number());
}

TEST_F(SchedulesPageTest, AnIntervalBetweenTwoTimesIsStoredAndDescribed) {
  ScopedTimeZone utc("UTC");
  TSchedulesPage& page = Page();
  ASSERT_TRUE(page.Grid().FindRow(kScheduleName, "Nightly"));
  page.Grid().NotifyItemFocus();
  TScheduleDetailsEdFrame& panel = page.Panel();
  ASSERT_EQ(panel.name_edit->text(), QStringLiteral("Nightly"));
  // "Every" enables the interval edit, and the between box then enables the start time.
  panel.every_button->click();
  EXPECT_TRUE(panel.interval_edit->isEnabled());
  EXPECT_FALSE(panel.start_edit->isEnabled());
  panel.between_box->click();
  EXPECT_TRUE(panel.start_edit->isEnabled());
  panel.interval_edit->setText(QStringLiteral("2"));
  panel.unit_combo->setCurrentIndex(1);
  panel.start_edit->setText(QStringLiteral("08:00"));
  panel.end_edit->setText(QStringLiteral("18:00"));
  // Boxes 1 and 5 give 0x22, and the between flag adds bit 31, hence 0x80000022.
  for (int day = 0; day < 7; ++day) panel.day_boxes[day]->setChecked(day == 1 || day == 5);
  ASSERT_TRUE(page.Apply());

  TRefHolder<TSchedule> stored = Stored(drivers_, "Nightly");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Number(), 2);
  EXPECT_EQ(stored->Mode(), TSchedule::kEveryInterval);
  EXPECT_EQ(stored->Interval(), 7200);
  EXPECT_EQ(static_cast<uint32_t>(stored->Days()), 0x80000022u);
  EXPECT_EQ(stored->BetweenStart(), 8 * 3600);
  EXPECT_EQ(stored->BetweenEnd(), 18 * 3600);
  ASSERT_TRUE(page.Grid().FindRow(kScheduleName, "Nightly"));
  EXPECT_EQ(page.Grid().CellText(page.Grid().ItemIndex(), 1),
            u"Every 2 hours between 08:00 and 18:00 (Mon, Fri)");
}

TEST_F(SchedulesPageTest, DeletedSchedulesLeaveTheStoreOnlyAtApply) {
  TSchedulesPage& page = Page();
  ASSERT_TRUE(page.Grid().FindRow(kScheduleName, "Nightly"));
  // Delete only drops the grid row and records number 2. The store keeps the schedule until Apply.
  page.Execute(TPageAction::Delete);
  EXPECT_EQ(page.Grid().RowCount(), 1);
  EXPECT_EQ(page.DeletedNumbers(), std::vector<int32_t>{2});
  EXPECT_TRUE(Stored(drivers_, "Nightly"));
  // Revert forgets the deletion.
  page.Revert();
  EXPECT_EQ(page.Grid().RowCount(), 2);
  EXPECT_TRUE(page.DeletedNumbers().empty());

  ASSERT_TRUE(page.Grid().FindRow(kScheduleName, "Nightly"));
  page.Execute(TPageAction::Delete);
  // Apply removes only the deleted schedule from the store and empties the list.
  ASSERT_TRUE(page.Apply());
  EXPECT_FALSE(Stored(drivers_, "Nightly"));
  EXPECT_TRUE(Stored(drivers_, "Every 15 minutes"));
  EXPECT_TRUE(page.DeletedNumbers().empty());
}

}  // namespace
}  // namespace quillon::pages

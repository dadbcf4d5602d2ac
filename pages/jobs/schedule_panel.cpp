/*
 * The editor for one schedule's details: a name edit, seven weekday boxes and a "Run" group whose
 * three radio buttons sit in a button group keyed by their TSchedule mode, with a time edit, an
 * interval edit with its unit, and two between times. InitNew writes defaults into a fresh work
 * copy, LoadControls copies the work copy's keys into the widgets, StoreControls writes them back
 * and rebuilds the description key, and Validate checks the name and the period. UpdateEnabling
 * enables only the edits of the checked mode; it runs after mode or between-box clicks and at the
 * end of each load. Times go through the schedule_text conversions, so the edits show local hh:mm
 * while the record holds UTC seconds.
 */
#include "pages/jobs/schedule_panel.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <algorithm>
#include <optional>

#include "editing/frames/confirmation.h"
#include "model/schedule.h"
#include "pages/jobs/schedule_text.h"
#include "platform/codepage.h"

namespace quillon::pages {

namespace {

// Seconds in a day: LoadControls reduces the interval modulo this, and Validate refuses any period
// of this length or more.
constexpr int32_t kDaySeconds = 86400;

// Builds one of the three time-of-day edits; the object name is what dialogs and tests look it up
// by with findChild.
QLineEdit* TimeEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  // Hours of one or two digits, a colon, two digits of minutes.
  edit->setInputMask(QStringLiteral("90:00"));
  edit->setMaxLength(5);
  // Wide enough for "00:00" in the current font plus some margin; the interval edit copies this
  // width.
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 16);
  return edit;
}

// Shows UTC seconds after midnight as local hh:mm.
QString TimeText(int32_t seconds) {
  return QString::fromStdString(ScheduleTimeToText(seconds));
}

// Reads the edit back as UTC seconds; a mask left partly blank still parses, a missing field
// counting 0.
int32_t TimeOf(const QLineEdit* edit) {
  return ScheduleTextToTime(edit->text().toStdString());
}

// Sunday first, so index d matches day bit d of the days word; the & marks each box's mnemonic.
const char* const kDayCaptions[] = {"&Sunday",   "&Monday", "&Tuesday", "&Wednesday",
                                    "T&hursday", "&Friday", "S&aturday"};
// Object names in the same day order as the captions.
const char* const kDayNames[] = {"cbSunday",   "cbMonday", "cbTuesday", "cbWednesday",
                                 "cbThursday", "cbFriday", "cbSaturday"};

// The interval the edit and the unit show, seconds (0 without a unit); nothing when the edit
// holds no number. Counts beyond any sensible period are held at a value still above a day.
std::optional<int64_t> IntervalSeconds(const QLineEdit* edit, const QComboBox* unit) {
  bool ok = false;
  // The validator lets only digits in, so this fails only on an empty text or one too long for a
  // qlonglong.
  const qlonglong count = edit->text().toLongLong(&ok);
  if (!ok) return std::nullopt;
  // Capping the count at 1,000,000 keeps held * 3600 far inside int64, while even 1,000,000
  // minutes is still more than a day, so an oversized count fails Validate instead of wrapping.
  const int64_t held = std::min<qlonglong>(count, 1'000'000);
  // Index 0 is "Minutes" and 1 is "Hours", in the order they were added to unit_combo; for example
  // "90" in minutes gives 5400, "2" in hours gives 7200.
  switch (unit->currentIndex()) {
    case 0:
      return held * 60;
    case 1:
      return held * 3600;
    default:
      return 0;
  }
}

}  // namespace

TScheduleDetailsEdFrame::TScheduleDetailsEdFrame(QWidget* parent) : TQtDetailsPanel(parent) {
  auto* layout = new QGridLayout(this);
  auto* name_label = new QLabel(QStringLiteral("&Name:"), this);
  name_edit = new QLineEdit(this);
  name_edit->setObjectName(QStringLiteral("edName"));
  name_label->setBuddy(name_edit);
  layout->addWidget(name_label, 0, 0);
  layout->addWidget(name_edit, 0, 1, 1, 2);

  auto* days = new QGroupBox(QStringLiteral("Weekdays"), this);
  auto* days_layout = new QGridLayout(days);
  // Day d goes to row d % 4 and column d / 4: Sunday to Wednesday fill the first column, Thursday
  // to Saturday the second.
  for (int day = 0; day < 7; ++day) {
    day_boxes[day] = new QCheckBox(QString::fromLatin1(kDayCaptions[day]), days);
    day_boxes[day]->setObjectName(QString::fromLatin1(kDayNames[day]));
    days_layout->addWidget(day_boxes[day], day % 4, day / 4);
  }
  layout->addWidget(days, 1, 0, 1, 2, Qt::AlignTop);

  auto* when = new QGroupBox(QStringLiteral("Run"), this);
  auto* when_layout = new QGridLayout(when);
  // The group makes the three buttons exclusive and gives each its TSchedule mode as id, which
  // StoreControls reads back with checkedId.
  modes_ = new QButtonGroup(this);
  once_button = new QRadioButton(QStringLiteral("&Once At:"), when);
  once_button->setObjectName(QStringLiteral("rbOnceAt"));
  every_button = new QRadioButton(QStringLiteral("&Every:"), when);
  every_button->setObjectName(QStringLiteral("rbEvery"));
  disabled_button = new QRadioButton(QStringLiteral("&Disabled"), when);
  disabled_button->setObjectName(QStringLiteral("rbDisabled"));
  modes_->addButton(once_button, TSchedule::kOnce);
  modes_->addButton(every_button, TSchedule::kEveryInterval);
  modes_->addButton(disabled_button, TSchedule::kDisabled);

  once_at_edit = TimeEdit(when, "meOnceAtTime");
  interval_edit = new QLineEdit(when);
  interval_edit->setObjectName(QStringLiteral("edEveryHourMin"));
  // Digits only, so no sign or unit can be typed into the count.
  interval_edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), interval_edit));
  interval_edit->setFixedWidth(once_at_edit->width());
  unit_combo = new QComboBox(when);
  unit_combo->setObjectName(QStringLiteral("cobEveryHourMin"));
  unit_combo->addItems({QStringLiteral("Minutes"), QStringLiteral("Hours")});
  between_box = new QCheckBox(QStringLiteral("&Between:"), when);
  between_box->setObjectName(QStringLiteral("cbBetween"));
  start_edit = TimeEdit(when, "meBetweenStart");
  end_edit = TimeEdit(when, "meBetweenEnd");

  when_layout->addWidget(once_button, 0, 0);
  when_layout->addWidget(once_at_edit, 0, 1);
  when_layout->addWidget(every_button, 1, 0);
  auto* every_row = new QHBoxLayout;
  every_row->addWidget(interval_edit);
  every_row->addWidget(unit_combo);
  every_row->addStretch(1);
  when_layout->addLayout(every_row, 1, 1, 1, 3);
  when_layout->addWidget(between_box, 2, 0, Qt::AlignRight);
  auto* between_row = new QHBoxLayout;
  between_row->addWidget(start_edit);
  between_row->addWidget(new QLabel(QStringLiteral("and"), when));
  between_row->addWidget(end_edit);
  between_row->addStretch(1);
  when_layout->addLayout(between_row, 2, 1, 1, 3);
  when_layout->addWidget(disabled_button, 3, 0);
  when_layout->setColumnStretch(3, 1);
  layout->addWidget(when, 1, 2, Qt::AlignTop);
  layout->setColumnStretch(2, 1);
  layout->setRowStretch(2, 1);

  // Tab order runs from the name through the days Sunday to Saturday, then through the Run group
  // row by row.
  setTabOrder(name_edit, day_boxes[0]);
  for (int day = 1; day < 7; ++day) setTabOrder(day_boxes[day - 1], day_boxes[day]);
  setTabOrder(day_boxes[6], once_button);
  setTabOrder(once_button, once_at_edit);
  setTabOrder(once_at_edit, every_button);
  setTabOrder(every_button, interval_edit);
  setTabOrder(interval_edit, unit_combo);
  setTabOrder(unit_combo, between_box);
  setTabOrder(between_box, start_edit);
  setTabOrder(start_edit, end_edit);
  setTabOrder(end_edit, disabled_button);

  // Every input control goes to WatchChanges; the mode buttons and the between box also re-run
  // UpdateEnabling on click, because their state decides which edits can be used.
  for (QWidget* w : std::initializer_list<QWidget*>{name_edit, once_at_edit, interval_edit,
                                                    unit_combo, start_edit, end_edit})
    WatchChanges(w);
  for (QCheckBox* box : day_boxes) WatchChanges(box);
  for (QAbstractButton* button : modes_->buttons()) {
    WatchChanges(button);
    connect(button, &QAbstractButton::clicked, this, [this] { UpdateEnabling(); });
  }
  WatchChanges(between_box);
  connect(between_box, &QAbstractButton::clicked, this, [this] { UpdateEnabling(); });
  // Before any load no mode is checked, so this leaves every edit in the Run group disabled.
  UpdateEnabling();
}

// The once-at edit needs Once; the interval, unit and between box need Every; the two between
// times need Every and a checked between box; with Disabled checked all of them are off.
void TScheduleDetailsEdFrame::UpdateEnabling() {
  const bool every = every_button->isChecked();
  once_at_edit->setEnabled(once_button->isChecked());
  interval_edit->setEnabled(every);
  unit_combo->setEnabled(every);
  between_box->setEnabled(every);
  start_edit->setEnabled(every && between_box->isChecked());
  end_edit->setEnabled(every && between_box->isChecked());
}

void TScheduleDetailsEdFrame::InitNew(TSepDataContainer& work_copy) {
  // Midnight is converted from local "00:00", so the stored value is UTC seconds that still shows
  // as 00:00; at UTC+2 it is 79200.
  const int32_t midnight = ScheduleTextToTime("00:00");
  work_copy.SetStr(kScheduleName, "");
  work_copy.SetInt(kScheduleOnceAt, midnight);
  work_copy.SetInt(kScheduleStart, midnight);
  work_copy.SetInt(kScheduleEnd, midnight);
  work_copy.SetInt(kScheduleInterval, kNewScheduleInterval);
  // 127 sets day bits 0 to 6, so a new schedule runs on all seven days.
  work_copy.SetInt(kScheduleDays, 127);
  work_copy.SetInt(kScheduleMode, TSchedule::kOnce);
  // -1 stands where FillScheduleRow puts a stored schedule's number.
  work_copy.SetInt(kLoadedKeyKey, -1);
}

void TScheduleDetailsEdFrame::LoadControls() {
  const TSepDataContainer& c = *WorkCopy();
  // The record keeps the name in the ANSI code page; StoreControls converts it back the other way.
  name_edit->setText(QString::fromStdU16String(platform::AnsiToWide(c.GetStr(kScheduleName))));
  const auto days = static_cast<uint32_t>(c.GetInt(kScheduleDays));
  // Box d is checked when bit d of the days word is set.
  for (int day = 0; day < 7; ++day) day_boxes[day]->setChecked(days >> day & 1u);
  // The between-only flag lives in the same days word, at its own bit.
  between_box->setChecked(days >> TSchedule::kBetweenOnlyBit & 1u);
  // Any mode other than Once or Every shows as Disabled.
  switch (c.GetInt(kScheduleMode)) {
    case TSchedule::kOnce:
      once_button->setChecked(true);
      break;
    case TSchedule::kEveryInterval:
      every_button->setChecked(true);
      break;
    default:
      disabled_button->setChecked(true);
  }
  once_at_edit->setText(TimeText(c.GetInt(kScheduleOnceAt)));
  start_edit->setText(TimeText(c.GetInt(kScheduleStart)));
  end_edit->setText(TimeText(c.GetInt(kScheduleEnd)));
  // The interval is taken modulo a day and shown in hours when it is whole hours, else in minutes:
  // 5400 shows as 90 Minutes, 7200 as 2 Hours, and 0 or 86400 as 0 Hours; seconds below a minute
  // are dropped.
  const int32_t minutes = c.GetInt(kScheduleInterval) % kDaySeconds / 60;
  if (minutes % 60 != 0) {
    interval_edit->setText(QString::number(minutes));
    unit_combo->setCurrentIndex(0);
  } else {
    interval_edit->setText(QString::number(minutes / 60));
    unit_combo->setCurrentIndex(1);
  }
  // setChecked does not emit clicked, so the enabling is brought up to date here.
  UpdateEnabling();
}

void TScheduleDetailsEdFrame::StoreControls() {
  TSepDataContainer& c = *WorkCopy();
  c.SetStr(kScheduleName, platform::WideToAnsi(name_edit->text().toStdU16String()));
  // The days word is rebuilt from the seven boxes and the between box alone.
  uint32_t days = 0;
  for (int day = 0; day < 7; ++day) {
    if (day_boxes[day]->isChecked()) days |= 1u << day;
  }
  if (between_box->isChecked()) days |= 1u << TSchedule::kBetweenOnlyBit;
  c.SetInt(kScheduleDays, static_cast<int32_t>(days));
  // checkedId is -1 when no button is checked, and that is stored as Disabled.
  const int mode = modes_->checkedId();
  c.SetInt(kScheduleMode, mode < 0 ? TSchedule::kDisabled : mode);
  c.SetInt(kScheduleOnceAt, TimeOf(once_at_edit));
  c.SetInt(kScheduleStart, TimeOf(start_edit));
  c.SetInt(kScheduleEnd, TimeOf(end_edit));
  // An empty interval text stores 0.
  c.SetInt(kScheduleInterval,
           static_cast<int32_t>(IntervalSeconds(interval_edit, unit_combo).value_or(0)));
  // The description is built from the values just written, so the grid's Description column
  // matches what is saved.
  c.SetStr(kScheduleDescription,
           ScheduleDescription(c.GetInt(kScheduleDays), c.GetInt(kScheduleMode),
                               c.GetInt(kScheduleOnceAt), c.GetInt(kScheduleInterval),
                               c.GetInt(kScheduleStart), c.GetInt(kScheduleEnd)));
}

// Shows the message and focuses the field only when show_errors is set; it returns false so
// callers can return its result directly.
bool TScheduleDetailsEdFrame::Fail(bool show_errors, const char* text, QWidget* field) {
  if (show_errors) {
    Confirmations().Inform(text);
    field->setFocus(Qt::OtherFocusReason);
  }
  return false;
}

bool TScheduleDetailsEdFrame::Validate(bool show_errors) {
  // A new record nobody touched is not saved, so its empty name is no error.
  const bool untouched_new = IsNew() && !IsModified();
  if (name_edit->text().isEmpty() && !untouched_new)
    return Fail(show_errors, "Name can't be empty", name_edit);
  // Nothing modified: the period is not checked.
  if (!IsModified()) return true;
  // The period is checked in every mode; outside "Every" its edit is disabled, and the mode's
  // button that enables it takes the focus.
  QWidget* period =
      interval_edit->isEnabled() ? static_cast<QWidget*>(interval_edit) : every_button;
  // 24 Hours gives 86400 and is refused; 1439 Minutes gives 86340 and passes; an empty count gives
  // nothing and fails as a format error.
  const std::optional<int64_t> seconds = IntervalSeconds(interval_edit, unit_combo);
  if (!seconds) return Fail(show_errors, "Invalid period format", period);
  if (*seconds >= kDaySeconds)
    return Fail(show_errors, "Period must be less then 24 hours", period);
  return true;
}

}  // namespace quillon::pages

#pragma once
// Delivery schedules (data-set type 14), found by their number (tag 1), which jobs refer to.
// Times of day are seconds after midnight UTC, 0 to 86399.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/custom_record.h"
#include "model/record_set.h"

namespace quillon {

class TSchedule : public TCustomRecord {
 public:
  using TCustomRecord::TCustomRecord;

  enum Tag : uint32_t {
    kNumber = 1,
    kName = 2,
    kDays = 3,
    kMode = 4,
    kOnceAt = 5,
    kBetweenStart = 6,
    kBetweenEnd = 7,
    kInterval = 8,
  };
  enum Mode : int32_t { kOnce = 0, kEveryInterval = 1, kDisabled = 2 };
  // Bit 31 of the days word: the interval mode runs only between the start and end times.
  static constexpr int kBetweenOnlyBit = 31;

  int32_t Number() { return GetInt(kNumber); }
  void SetNumber(int32_t number) { SetInt(kNumber, number); }
  std::string Name() { return GetStr(kName); }
  void SetName(std::string_view name) { SetStr(kName, name); }
  int32_t Days() { return GetInt(kDays); }
  void SetDays(int32_t days) { SetInt(kDays, days); }
  // Day 0 Sunday to 6 Saturday.
  bool DayEnabled(int day) { return day >= 0 && day <= 6 && GetBit(kDays, day); }
  void SetDayEnabled(int day, bool on) {
    if (day >= 0 && day <= 6) SetBit(kDays, day, on);
  }
  bool BetweenOnly() { return GetBit(kDays, kBetweenOnlyBit); }
  void SetBetweenOnly(bool on) { SetBit(kDays, kBetweenOnlyBit, on); }
  int32_t Mode() { return GetInt(kMode); }
  void SetMode(int32_t mode) { SetInt(kMode, mode); }
  int32_t OnceAt() { return GetInt(kOnceAt); }
  void SetOnceAt(int32_t seconds) { SetInt(kOnceAt, seconds); }
  int32_t BetweenStart() { return GetInt(kBetweenStart); }
  void SetBetweenStart(int32_t seconds) { SetInt(kBetweenStart, seconds); }
  int32_t BetweenEnd() { return GetInt(kBetweenEnd); }
  void SetBetweenEnd(int32_t seconds) { SetInt(kBetweenEnd, seconds); }
  // Seconds.
  int32_t Interval() { return GetInt(kInterval); }
  void SetInterval(int32_t seconds) { SetInt(kInterval, seconds); }
};

class TSchedules : public TRecordSet<TSchedule, int32_t> {
 public:
  TSchedules(TDrvList* drivers, TDrvHolder* driver, QHandle handle, TCustomRecord* parent = nullptr)
      : TRecordSet(drivers, driver, handle, kSchedules, parent) {}
};

}  // namespace quillon

#pragma once
// Log files shared with the server: one writer per kind, serialised across threads and processes
// by the kind's named mutex, with daily, weekly or size-based splitting of the current file.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/named_mutex.h"

namespace quillon {

// The log kinds; each has its named mutex (LogMutexName).
enum class LogFileKind : int {
  kSmtp,
  kPop,
  kImap,
  kPost,
  kLPost,
  kRPop,
  kControl,
  kPcp,
  kSpam,
  kDns,
  kError,
  kDrvErr,
  kAppErr,
  kSession,
  kVirus,
  kDialup,
  kOdbcErr,
};

// "Quillon_SmtpLog_MH" ... "Quillon_OdbcErrLog_MH".
const std::string& LogMutexName(LogFileKind kind);

enum LogSplitMode : int {
  kLogSplitNone = 0,
  kLogSplitDaily = 1,
  kLogSplitWeekly = 2,
  kLogSplitBySize = 3,
};

// The file name for a pattern: the first "%s" replaced by stamp, every other character kept as
// it is. A pattern without "%s" names a file that is never split.
std::string LogFileName(std::string_view pattern, std::string_view stamp);

// The Monday of the week of a day number (day 0, 30 Dec 1899, was a Saturday).
int32_t MondayOf(int32_t day_number);

class TLogFile {
 public:
  // pattern: the full path of the files with one "%s" (empty for the current file, a date stamp
  // for an archived one). Opens the kind's named mutex; without it lines are still written,
  // serialised within this process only.
  TLogFile(LogFileKind kind, std::string pattern, int split_mode = kLogSplitNone,
           int64_t size_limit_kb = 0, platform::Clock& clock = platform::SystemClock());

  // Appends FormatLogLine(kind, text, now) and CR LF to the current file, splitting it first
  // when due. Never throws; a line that cannot be written is dropped.
  void Write(int kind, std::string_view text) noexcept;

  // The period of the current file (day numbers). Until set, or until the first write, the
  // period is taken from the current file's last change, or today when there is no file.
  void SetPeriod(int32_t period_start, int32_t next_split);
  int32_t PeriodStart() const;
  int32_t NextSplit() const;

  std::string CurrentFileName() const { return LogFileName(pattern_, ""); }

 private:
  void SplitIfDue(const platform::DateTime& now);
  void InitPeriod(int32_t day);
  void StartPeriod(int32_t day);

  std::string pattern_;
  int split_mode_;
  int64_t size_limit_kb_;
  platform::Clock& clock_;
  std::unique_ptr<platform::NamedMutex> named_mutex_;
  mutable std::mutex mutex_;
  bool period_set_ = false;
  int32_t period_start_ = 0;
  int32_t next_split_ = 0;
};

}  // namespace quillon

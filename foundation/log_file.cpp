/*
 * Appends lines to log files shared with other processes. Write takes this object's mutex, then
 * the kind's named mutex. It splits the current file when its period or size is exceeded, then
 * appends one line through a freshly opened TDosStream. A split renames the current file to an
 * archive named from the pattern and a stamp, never replacing an existing archive.
 */
#include "foundation/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "foundation/dos_stream.h"
#include "foundation/log_line.h"
#include "foundation/tmp_file_stream.h"

namespace quillon {

namespace {

const std::string kLogMutexNames[] = {
    "Quillon_SmtpLog_MH",    "Quillon_PopLog_MH",     "Quillon_ImapLog_MH",
    "Quillon_PostLog_MH",    "Quillon_LPostLog_MH",   "Quillon_RPopLog_MH",
    "Quillon_ControlLog_MH", "Quillon_PcpLog_MH",     "Quillon_SpamLog_MH",
    "Quillon_DnsLog_MH",     "Quillon_ErrorLog_MH",   "Quillon_DrvErrLog_MH",
    "Quillon_AppErrLog_MH",  "Quillon_SessionLog_MH", "Quillon_VirusLog_MH",
    "Quillon_DialupLog_MH",  "Quillon_OdbcErrLog_MH",
};
// The array is indexed by LogFileKind, so its entries must stay in enum order; the assert catches
// a count mismatch.
static_assert(std::size(kLogMutexNames) == static_cast<size_t>(LogFileKind::kOdbcErr) + 1);

// Keeps size_limit_kb_ * 1024 from overflowing in SplitIfDue.
constexpr int64_t kMaxSizeLimitKb = INT64_MAX / 1024;

std::string DateStamp(const platform::DateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.year, t.month, t.day);
  return buf;
}

std::string TimeStamp(const platform::DateTime& t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

// Renames without replacing an existing archive: a name already taken leaves the current file
// in place (it is split on a later write).
void RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  // Other errors, such as EEXIST for a taken name, leave the file in place.
  if (errno != EINVAL && errno != ENOSYS) return;
  // File systems without the flag: a hard link fails when the target exists.
  if (::link(from.c_str(), to.c_str()) == 0) ::unlink(from.c_str());
}

// The local day of the file's last change, or -1 when there is no such file.
int32_t LastChangeDay(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return -1;
  struct tm local;
  if (!::localtime_r(&st.st_mtime, &local)) return -1;
  return platform::DayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace

const std::string& LogMutexName(LogFileKind kind) {
  return kLogMutexNames[static_cast<size_t>(kind)];
}

std::string LogFileName(std::string_view pattern, std::string_view stamp) {
  std::string name(pattern);
  size_t at = name.find("%s");
  if (at != std::string::npos) name.replace(at, 2, stamp);
  return name;
}

int32_t MondayOf(int32_t day_number) {
  // Day 2 is a Monday; the extra + 7 keeps a negative remainder in range. Day 10 gives 1, so its
  // Monday is day 9; day -1 gives 4, so its Monday is day -5.
  int32_t since_monday = ((day_number - 2) % 7 + 7) % 7;
  return day_number - since_monday;
}

TLogFile::TLogFile(LogFileKind kind, std::string pattern, int split_mode, int64_t size_limit_kb,
                   platform::Clock& clock)
    : pattern_(std::move(pattern)),
      split_mode_(split_mode),
      size_limit_kb_(std::clamp<int64_t>(size_limit_kb, 0, kMaxSizeLimitKb)),
      clock_(clock) {
  try {
    named_mutex_ = platform::OpenNamedMutex(LogMutexName(kind));
  } catch (const std::runtime_error&) {
    named_mutex_.reset();
  }
}

void TLogFile::SetPeriod(int32_t period_start, int32_t next_split) {
  std::lock_guard lock(mutex_);
  period_start_ = period_start;
  next_split_ = next_split;
  period_set_ = true;
}

int32_t TLogFile::PeriodStart() const {
  std::lock_guard lock(mutex_);
  return period_start_;
}

int32_t TLogFile::NextSplit() const {
  std::lock_guard lock(mutex_);
  return next_split_;
}

void TLogFile::StartPeriod(int32_t day) {
  // Weekly periods run Monday to Sunday: day 12 gives start 9 and next split 15. In daily mode
  // both are the day itself, so any later day splits.
  if (split_mode_ == kLogSplitWeekly) {
    period_start_ = MondayOf(day);
    next_split_ = period_start_ + 6;
  } else {
    period_start_ = day;
    next_split_ = day;
  }
  period_set_ = true;
}

void TLogFile::InitPeriod(int32_t today) {
  // Using the file's last change means a file left from an earlier day is split on the first write
  // after a restart.
  int32_t day = LastChangeDay(CurrentFileName());
  StartPeriod(day >= 0 ? day : today);
}

void TLogFile::SplitIfDue(const platform::DateTime& now) {
  const std::string current = CurrentFileName();
  if (current == pattern_) return;  // no "%s": an archive would have the same name
  if (split_mode_ == kLogSplitDaily || split_mode_ == kLogSplitWeekly) {
    int32_t day = platform::DayNumber(now.year, now.month, now.day);
    if (!period_set_) InitPeriod(day);
    // The archive is named after the period's first day, and the new period starts today.
    if (day > next_split_) {
      RenameNoReplace(current,
                      LogFileName(pattern_, DateStamp(platform::DateOfDayNumber(period_start_))));
      StartPeriod(day);
    }
  } else if (split_mode_ == kLogSplitBySize) {
    int64_t size = FileSizeByName(current);
    // With a 1024 KB limit the file splits once it exceeds 1048576 bytes; the archive gets a stamp
    // down to the second.
    if (size > size_limit_kb_ * 1024)
      RenameNoReplace(current, LogFileName(pattern_, TimeStamp(now)));
  }
}

void TLogFile::Write(int kind, std::string_view text) noexcept {
  try {
    std::lock_guard lock(mutex_);
    // The named mutex is taken inside mutex_ and held through the split and the append, so another
    // process cannot rename the file between this check and the write.
    std::unique_ptr<platform::NamedMutexLock> hold;
    if (named_mutex_) hold = std::make_unique<platform::NamedMutexLock>(*named_mutex_);
    const platform::DateTime now = clock_.LocalNow();
    SplitIfDue(now);
    // kLogFile creates the file again when a split moved it away and takes an exclusive flock; an
    // open failure drops the line.
    TDosStream file(CurrentFileName(), false, open_option::kLogFile);
    if (file.ErrorCode() == 0) file.WriteLine(FormatLogLine(kind, text, now));
  } catch (...) {
    // Logging has nowhere to report its own failure, and runs from the edges that report others.
  }
}

}  // namespace quillon

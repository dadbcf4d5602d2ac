/*
 * Sends log lines to an optional control log file and, when asked, to standard error, both under
 * one mutex so lines from different threads do not interleave.
 */
#include "standins/server/server_log.h"

#include <cstdio>

#include "foundation/log_line.h"
#include "platform/clock.h"

namespace quillon::server {

// The file is opened before the lock is taken, so writers are not held up by the open, and a
// throwing open leaves the old file in place.
void TControlLog::OpenFile(const std::string& pattern, int split_mode, int64_t size_limit_kb) {
  auto file = std::make_unique<TLogFile>(LogFileKind::kControl, pattern, split_mode, size_limit_kb);
  std::lock_guard lock(mutex_);
  file_ = std::move(file);
}

void TControlLog::Write(int kind, std::string_view text) noexcept {
  try {
    std::lock_guard lock(mutex_);
    if (file_) file_->Write(kind, text);
    if (to_stderr_) {
      const std::string line = FormatLogLine(kind, text, platform::SystemClock().LocalNow());
      std::fprintf(stderr, "%s\n", line.c_str());
      std::fflush(stderr);
    }
  } catch (...) {
    // A line that cannot be written is dropped; logging never fails its caller.
  }
}

}  // namespace quillon::server

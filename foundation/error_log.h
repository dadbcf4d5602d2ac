#pragma once
// The console's in-memory error log: error lines waiting to be shown in the Error Log window.
// Appended from any thread (the error hook), taken by the interface thread.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace quillon {

class TErrorLog {
 public:
  explicit TErrorLog(platform::Clock& clock = platform::SystemClock()) : clock_(clock) {}

  // Appends FormatLogLine(2, text, now).
  void Append(std::string_view text);
  // A copy of the pending lines.
  std::vector<std::string> Lines() const;
  // The pending lines, leaving none.
  std::vector<std::string> TakeLines();
  void Clear();

 private:
  platform::Clock& clock_;
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The process's error log, which the error hook appends to.
TErrorLog& ErrorLog();

// The error hook: ErrorLog().Append(text).
void ReportError(std::string_view text);

}  // namespace quillon

/*
 * Keeps formatted error lines under one mutex; each line is formatted before the lock is taken, so
 * the clock is read outside it.
 */
#include "foundation/error_log.h"

#include <utility>

#include "foundation/log_line.h"

namespace quillon {

void TErrorLog::Append(std::string_view text) {
  std::string line = FormatLogLine(kErrorLineKind, text, clock_.LocalNow());
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
}

std::vector<std::string> TErrorLog::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> TErrorLog::TakeLines() {
  std::lock_guard lock(mutex_);
  // exchange hands over the vector and leaves an empty one in one locked step, so no line is lost
  // or taken twice.
  return std::exchange(lines_, {});
}

void TErrorLog::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

TErrorLog& ErrorLog() {
  static TErrorLog log;
  return log;
}

void ReportError(std::string_view text) {
  ErrorLog().Append(text);
}

}  // namespace quillon

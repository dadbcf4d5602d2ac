#pragma once
// The application error channel: problems that have no caller to report to (exceptions in the
// control connection's thread and timer) go to the application error log file in the log folder.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/log_file.h"
#include "platform/clock.h"

namespace quillon {

// Read from the server's options at start-up.
struct AppErrorSettings {
  std::string log_folder;   // with or without a trailing "/"
  bool log_to_file = true;  // "LogToFile"
  int log_level = 1;        // "LogLevel": levels above it are not written
};

// The file is "AppErr%s.LOG" in the log folder, split by size at 1024 KB.
inline constexpr char kAppErrorFilePattern[] = "AppErr%s.LOG";
inline constexpr int64_t kAppErrorSizeLimitKb = 1024;

class TAppErrorChannel {
 public:
  explicit TAppErrorChannel(const AppErrorSettings& settings,
                            platform::Clock& clock = platform::SystemClock());

  // Writes an error line when file logging is on and level <= the log level. Never throws.
  void Report(int level, std::string_view text) noexcept;

 private:
  bool log_to_file_;
  int log_level_;
  TLogFile file_;
};

// Starts (or restarts) the process-wide channel.
void StartAppErrorChannel(const AppErrorSettings& settings,
                          platform::Clock& clock = platform::SystemClock());
// Stops the process-wide channel; later reports go nowhere.
void StopAppErrorChannel();
// Reports to the process-wide channel; nothing happens before it is started. Never throws.
void AppError(int level, std::string_view text) noexcept;

}  // namespace quillon

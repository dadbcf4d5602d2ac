#pragma once
// Where the server writes what it does: lines in the common log line format, to the control log
// file of the log folder and to the standard error stream.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/log_file.h"

namespace quillon::server {

// Line kinds as the server uses them.
inline constexpr int kLogSessionStart = 1;  // "+": a connection or logon
inline constexpr int kLogError = 2;         // "!": a refusal or failure
inline constexpr int kLogSessionEnd = 3;    // "-": a connection ends
inline constexpr int kLogNote = 6;          // "*": anything else

class TServerLog {
 public:
  virtual ~TServerLog() = default;
  // Never throws.
  virtual void Write(int kind, std::string_view text) noexcept = 0;
};

// Drops every line.
class TNullLog : public TServerLog {
 public:
  void Write(int, std::string_view) noexcept override {}
};

class TControlLog : public TServerLog {
 public:
  explicit TControlLog(bool to_stderr) : to_stderr_(to_stderr) {}
  // From now on lines also go to the file of this pattern (one "%s" for the split stamp).
  void OpenFile(const std::string& pattern, int split_mode, int64_t size_limit_kb);
  void Write(int kind, std::string_view text) noexcept override;

 private:
  const bool to_stderr_;
  std::mutex mutex_;
  std::unique_ptr<TLogFile> file_;
};

}  // namespace quillon::server

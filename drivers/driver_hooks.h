#pragma once
// Process-wide hooks and flags of the driver layer, set by the console shell at start-up:
//  - the driver log hook: passed to every driver's Initialize and used by the holder wrappers;
//  - the error hook: receives the messages of the object model and the drivers;
//  - the direct-mode flag: whether sets notify a running server of their reads and writes.
// A nil hook drops its messages. Safe to use from any thread.

#include <string_view>

#include "drivers/driver_abi.h"

namespace quillon {

using TErrorHook = void (*)(const char* text);

TDrvLogHook DriverLogHook();
void SetDriverLogHook(TDrvLogHook hook);
// Sends the text to the driver log hook.
void LogDriverMessage(std::string_view text);

TErrorHook ErrorHook();
void SetErrorHook(TErrorHook hook);
// Sends the text to the error hook.
void ReportToErrorHook(std::string_view text);

// Installs an error hook and a driver log hook for the life of a scope, and puts back the hooks it
// found when the scope ends, however it ends.
class TScopedDriverHooks {
 public:
  TScopedDriverHooks(TErrorHook error_hook, TDrvLogHook log_hook)
      : previous_error_hook_(ErrorHook()), previous_log_hook_(DriverLogHook()) {
    SetErrorHook(error_hook);
    SetDriverLogHook(log_hook);
  }
  ~TScopedDriverHooks() {
    SetErrorHook(previous_error_hook_);
    SetDriverLogHook(previous_log_hook_);
  }
  TScopedDriverHooks(const TScopedDriverHooks&) = delete;
  TScopedDriverHooks& operator=(const TScopedDriverHooks&) = delete;

 private:
  TErrorHook previous_error_hook_;
  TDrvLogHook previous_log_hook_;
};

// True by default.
bool DirectMode();
void SetDirectMode(bool value);

}  // namespace quillon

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

// True by default.
bool DirectMode();
void SetDirectMode(bool value);

}  // namespace quillon

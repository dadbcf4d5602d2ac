#pragma once
// Process-wide settings of the built-in driver: the folder its files live in (the server's
// folder), the log folder listed by the log-file set, and the driver log hook.

#include <string>
#include <string_view>

#include "drivers/driver_abi.h"

namespace quillon {

// The server's working-directory files the built-in driver reads and writes.
inline constexpr char kServerIniFileName[] = "Server.ini";
inline constexpr char kGlobalAdminsFileName[] = "GlobalAdmins";

// The folder the server's files are named relative to, with a trailing "/". It is "./" (the
// current folder, which the console makes the server's folder at start-up) until set; an empty
// text sets it back to "./", and a missing trailing "/" is supplied.
void SetBuiltinBaseFolder(std::string folder);
std::string BuiltinBaseFolder();
// BuiltinBaseFolder() + name.
std::string BuiltinFilePath(std::string_view name);

// The folder whose "*.log" files the log-file set lists, with a trailing "/". Until the start-up
// reading of the option file sets it, it is BuiltinBaseFolder() + "Logs/".
void SetBuiltinLogFolder(std::string folder);
std::string BuiltinLogFolder();

// The hook given to the driver's Initialize; nullptr drops messages.
void SetBuiltinLogHook(TDrvLogHook hook);
// Sends "[InternalDrv] " + text to the hook when one is set.
void BuiltinLog(std::string_view text);

}  // namespace quillon

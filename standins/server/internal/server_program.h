#pragma once
// The server program: its command line, and a run from start-up (stores loaded as the console's
// exclusive mode loads them, control certificate, control port, ".\SrvConnParams") to a clean
// stop.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fault_plan.h"

namespace quillon::server {

// Section and keys of "Server.ini" that configure the control port.
inline constexpr char kControlSection[] = "Control";
inline constexpr char kControlPortKey[] = "Port";
inline constexpr char kControlBindKey[] = "BindAddress";
inline constexpr char kLocalAdminKey[] = "LocalAdmin";
inline constexpr uint16_t kDefaultControlPort = 11111;
inline constexpr char kDefaultBindAddress[] = "127.0.0.1";

// The variable that adds faults to those of the command line.
inline constexpr char kFaultsVariable[] = "QUILLONM_FAULTS";

struct TServerSettings {
  // The server's folder; empty for the current folder.
  std::string folder;
  std::optional<uint16_t> port;
  std::optional<std::string> bind_address;
  std::optional<std::string> local_admin;
  bool log_to_stderr = true;
  TFaultPlan faults;
};

enum class CommandLineResult { kRun, kHelp, kError };

// args without the program name; env_faults: the value of QUILLONM_FAULTS or nullptr.
CommandLineResult ParseCommandLine(const std::vector<std::string>& args, const char* env_faults,
                                   TServerSettings& settings, std::string& error);

std::string UsageText();

// Starts the server, calls wait_for_stop, then stops it. 0 after a clean stop; 1 when the
// server could not start (the reason is logged).
int RunServer(const TServerSettings& settings, const std::function<void()>& wait_for_stop);

}  // namespace quillon::server

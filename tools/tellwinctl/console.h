#pragma once
// The command-line console: connects to a server in one of the three modes, carries out one
// command on its data and prints the result. The program's main() only supplies the terminal.

#include <atomic>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "drivers/shared_block.h"

namespace quillon::tellwinctl {

// Where the console reads and writes, injectable for tests.
struct TConsoleIo {
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  // Shows the prompt and reads one line without echo; nothing when no line can be read.
  std::function<std::optional<std::string>(const std::string& prompt)> read_secret;
  // Asks a question to be answered yes or no; nil answers no.
  std::function<bool(const std::string& question)> confirm;
  // The value of an environment variable.
  std::function<std::optional<std::string>(const std::string& name)> getenv;
  // Set when the administrator presses Ctrl-C; the console stops at the next record.
  const std::atomic<bool>* cancel = nullptr;
  // The block and mutex shared with a server on this machine.
  std::string link_block_name = kSharedBlockName;
  std::string link_mutex_name = kLinkMutexName;
};

// The refusal of commands that need a running server.
inline constexpr char kExclusiveRefusal[] = "This function isn't supported in exclusive mode";

// Runs the command line (without the program name) and gives the exit status: 0 success,
// 1 failure, 2 usage error, 130 interrupted. Errors go to io.err, followed on failure by the lines
// the driver layer reported.
int RunConsole(const std::vector<std::string>& args, TConsoleIo& io);

// The text of --help.
std::string UsageText();

}  // namespace quillon::tellwinctl

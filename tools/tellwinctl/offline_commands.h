#pragma once
// Commands that work on files (or, for dns-test, ask name servers) and need no mail server: they
// run before any connection option is looked for, as "tellwinctl COMMAND ARGS...".

#include <string>
#include <vector>

#include "tools/tellwinctl/console.h"

namespace quillon::tellwinctl {

// One command on files: its name, the line --help shows for it and the code that runs it with the
// words after the name. The result is an exit status (kExitOk, kExitFailure, kExitUsage).
struct TOfflineCommand {
  const char* name;
  const char* usage;
  int (*run)(const std::vector<std::string>& args, TConsoleIo& io);
};

// Every command on files, in the order --help names them.
const std::vector<TOfflineCommand>& OfflineCommands();

// The command of that name, or nullptr.
const TOfflineCommand* FindOfflineCommand(const std::string& name);

// The commands themselves, each in its own file.
int RunCompileSieve(const std::vector<std::string>& args, TConsoleIo& io);
int RunParseMessage(const std::vector<std::string>& args, TConsoleIo& io);
int RunSplitMbox(const std::vector<std::string>& args, TConsoleIo& io);
int RunDnsTest(const std::vector<std::string>& args, TConsoleIo& io);

}  // namespace quillon::tellwinctl

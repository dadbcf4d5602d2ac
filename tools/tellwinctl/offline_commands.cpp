/*
 * Lists the commands that run without a server and finds one by name. The list is built once, on
 * the first call, and the references and pointers both functions hand out point into it for the
 * rest of the program.
 */
#include "tools/tellwinctl/offline_commands.h"

namespace quillon::tellwinctl {

const std::vector<TOfflineCommand>& OfflineCommands() {
  static const std::vector<TOfflineCommand> commands = {
      {"compile-sieve",
       "compile-sieve FILE [-o OUT]  the byte code of a Sieve script (hex, or raw to OUT)",
       RunCompileSieve},
      {"parse-message",
       "parse-message FILE [--json]  the part tree, addresses and date of a message",
       RunParseMessage},
      {"split-mbox",
       "split-mbox FILE DIR          each message of a Unix mailbox into its own file",
       RunSplitMbox},
      {"dns-test",
       "dns-test SERVER... [--port N] [--timeout MS]  whether each name server responds",
       RunDnsTest},
  };
  return commands;
}

// A linear search with an exact, case-sensitive comparison of the names; nullptr when none
// matches.
const TOfflineCommand* FindOfflineCommand(const std::string& name) {
  for (const TOfflineCommand& command : OfflineCommands())
    if (name == command.name) return &command;
  return nullptr;
}

}  // namespace quillon::tellwinctl

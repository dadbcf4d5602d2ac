#pragma once
// What a command works with: the session, the command line and the console's input and output.

#include <ostream>
#include <string>

#include "tools/tellwinctl/command_line.h"
#include "tools/tellwinctl/console.h"
#include "tools/tellwinctl/errors.h"
#include "tools/tellwinctl/session.h"

namespace quillon::tellwinctl {

struct TContext {
  TSession& session;
  const TCommandLine& line;
  TConsoleIo& io;

  std::ostream& Out() const { return *io.out; }
  TDrivers& Drivers() const { return session.Drivers(); }
  // Raises TInterrupted once the administrator pressed Ctrl-C.
  void CheckCancel() const {
    if (io.cancel != nullptr && io.cancel->load()) throw TInterrupted();
  }
  // A secret the administrator types (or pipes in) instead of putting it on the command line.
  std::string ReadSecret(const std::string& what) const {
    if (io.read_secret) {
      if (std::optional<std::string> value = io.read_secret(what + ": ")) return *value;
    }
    CheckCancel();
    throw TUsageError("can't read " + what + " from the terminal or standard input");
  }
};

}  // namespace quillon::tellwinctl

// parse-message and split-mbox: not built yet.
#include <ostream>

#include "tools/tellwinctl/errors.h"
#include "tools/tellwinctl/offline_commands.h"

namespace quillon::tellwinctl {

int RunParseMessage(const std::vector<std::string>&, TConsoleIo& io) {
  *io.err << "tellwinctl: parse-message is not available in this build\n";
  return kExitFailure;
}

int RunSplitMbox(const std::vector<std::string>&, TConsoleIo& io) {
  *io.err << "tellwinctl: split-mbox is not available in this build\n";
  return kExitFailure;
}

}  // namespace quillon::tellwinctl

// compile-sieve: not built yet.
#include <ostream>

#include "tools/tellwinctl/errors.h"
#include "tools/tellwinctl/offline_commands.h"

namespace quillon::tellwinctl {

int RunCompileSieve(const std::vector<std::string>&, TConsoleIo& io) {
  *io.err << "tellwinctl: compile-sieve is not available in this build\n";
  return kExitFailure;
}

}  // namespace quillon::tellwinctl

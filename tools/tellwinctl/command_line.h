#pragma once
// The console's command line: one connection option, the console's own options, then the verb,
// the object and their arguments.
//
//   tellwinctl CONNECTION [OPTIONS] VERB [OBJECT] [ARGS...]
//
// Connection options begin with "-" or "/" (also "--") and are recognised in any case:
// "exclusive DIR", "local [DIR]", "remote TEXT". After the verb every word is an argument, except
// the console's own options (which begin with "--"); a lone "--" ends those too.

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::tellwinctl {

enum class TConnectionMode { kNone, kExclusive, kLocal, kRemote };

struct TCommandLine {
  TConnectionMode mode = TConnectionMode::kNone;
  // The server folder of exclusive and local mode; empty for the current folder in local mode.
  std::string folder;
  // The connection text of remote mode, still encoded.
  std::string remote;

  bool help = false;
  bool json = false;
  bool verbose = false;
  bool accept_new_server = false;
  std::string ca_file;
  // The oldest TLS version to accept, "1.0" to "1.3"; empty for the built-in one.
  std::string min_tls;
  // Secret fields to show in clear.
  std::set<std::string> reveal;
  // Delete a domain's users or a user's folders (with their messages) before the record itself.
  bool with_content = false;

  // The verb, the object and their arguments.
  std::vector<std::string> words;
};

// The verbs, in the order --help names them.
const std::vector<std::string>& Verbs();

// Raises TUsageError.
TCommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace quillon::tellwinctl

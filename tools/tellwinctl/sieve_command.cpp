// compile-sieve FILE [-o OUT]: the byte code of a Sieve script as a user record stores it,
// printed in hexadecimal or written raw to OUT. A script that does not compile gives its error
// as "line:column text" and exit status 1.
#include <fstream>
#include <ostream>
#include <sstream>

#include "foundation/ascii_text.h"
#include "mailtools/sieve/sieve_script.h"
#include "tools/tellwinctl/errors.h"
#include "tools/tellwinctl/offline_commands.h"

namespace quillon::tellwinctl {

namespace {

constexpr char kUsage[] = "usage: tellwinctl compile-sieve FILE [-o OUT]";

std::string ReadScript(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw TCommandError("cannot open '" + path + "'");
  std::ostringstream text;
  text << file.rdbuf();
  if (file.bad()) throw TCommandError("cannot read '" + path + "'");
  return text.str();
}

void WriteCode(const std::string& path, const std::string& code) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) throw TCommandError("cannot create '" + path + "'");
  file.write(code.data(), static_cast<std::streamsize>(code.size()));
  file.close();
  if (!file) throw TCommandError("cannot write '" + path + "'");
}

}  // namespace

int RunCompileSieve(const std::vector<std::string>& args, TConsoleIo& io) {
  std::string script_path;
  std::string out_path;
  bool to_file = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (to_file || i + 1 >= args.size() || args[i + 1].empty()) throw TUsageError(kUsage);
      out_path = args[++i];
      to_file = true;
    } else if (script_path.empty() && !args[i].empty() && args[i][0] != '-') {
      script_path = args[i];
    } else {
      throw TUsageError(kUsage);
    }
  }
  if (script_path.empty()) throw TUsageError(kUsage);

  const sieve::TSieveCompileResult result = sieve::CompileSieve(ReadScript(script_path));
  if (!result.ok) {
    *io.err << result.ErrorText() << "\n";
    return kExitFailure;
  }
  const std::string stored = sieve::StoredSieveFilter(result.code);
  if (to_file)
    WriteCode(out_path, stored);
  else
    *io.out << HexOf(stored, HexCase::kLower) << "\n";
  return kExitOk;
}

}  // namespace quillon::tellwinctl

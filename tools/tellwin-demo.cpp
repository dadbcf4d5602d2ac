// tellwin-demo: creates a complete server folder to run the console against in exclusive mode:
// the stand-in storage driver with its stores, "Server.ini", ".\GlobalAdmins" and demo records
// (domains, users with folders and messages, groups, rules, black and white lists, schedules,
// ETRN/ATRN and remote POP jobs, the message audit trail).

#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "platform/folders.h"
#include "standins/demo_server/demo_server.h"

namespace {

using namespace quillon;

// Printed to standard output for --help, and to standard error when no folder is given.
const char kUsage[] =
    "Usage: tellwin-demo DIR [options]\n"
    "Creates a server folder at DIR (which must not exist or be empty).\n"
    "\n"
    "Options:\n"
    "  --domains N            number of domains (default 3)\n"
    "  --users N              users in all, spread over the domains (default 12)\n"
    "  --users-per-domain N   this many users in every domain instead\n"
    "  --admin NAME           global administrator's name (default admin)\n"
    "  --admin-password P     global administrator's password (default admin)\n"
    "  --driver PATH          the stand-in driver library to copy (default: found beside this\n"
    "                         program or in its build tree)\n"
    "  --help                 this text\n"
    "\n"
    "Every demo user and job has the password \"password\". DIR carries its own copies of\n"
    "the driver libraries, named relative to it, so the folder may be moved.\n"
    "A large variant for benchmarks: --domains 1000 --users 100000, or\n"
    "--domains 1 --users-per-domain 100000.\n";

// Accepts only a whole, non-negative decimal: "12x", "", "-1" and values beyond int are refused.
bool ParseCount(std::string_view text, int& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

// Existence is tested by opening the file for reading, so an unreadable file counts as absent.
bool FileExists(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

// The driver library: beside this program (an installed layout), else where the build put it.
std::string FindDriverLibrary() {
  // Checked before the build location, so a copy beside the program is preferred.
  std::string beside = platform::ProgramFolder() + "libQuillonSqlDrv.so";
  if (FileExists(beside)) return beside;
#ifdef QUILLON_SQL_DRIVER_LIBRARY
  // The macro is fixed at build time; without it, only the path beside the program is tried.
  if (FileExists(QUILLON_SQL_DRIVER_LIBRARY)) return QUILLON_SQL_DRIVER_LIBRARY;
#endif
  // Empty means not found; main then asks for --driver.
  return {};
}

// Returns 1 so that callers can return it directly as the exit status.
int Fail(const std::string& text) {
  std::fprintf(stderr, "tellwin-demo: %s\n", text.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  demo::DemoOptions options;
  // Options may come in any order; the single argument without a leading dash is the folder.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Help ends the run at once, even when other arguments are given.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    bool takes_value = arg == "--domains" || arg == "--users" || arg == "--users-per-domain" ||
                       arg == "--admin" || arg == "--admin-password" || arg == "--driver";
    if (takes_value) {
      if (i + 1 >= argc) return Fail(std::string(arg) + " needs a value");
      std::string_view value = argv[++i];
      // Only the three count options point into options; for the rest count is null and the text
      // is taken below.
      int* count = arg == "--domains"            ? &options.domains
                   : arg == "--users"            ? &options.users
                   : arg == "--users-per-domain" ? &options.users_per_domain
                                                 : nullptr;
      // A count that fails to parse ends the run with status 1.
      if (count && !ParseCount(value, *count))
        return Fail(std::string(arg) + " needs a whole number, not '" + std::string(value) + "'");
      if (arg == "--admin") options.admin_name = value;
      if (arg == "--admin-password") options.admin_password = value;
      if (arg == "--driver") options.driver_library = value;
    } else if (!arg.empty() && arg[0] == '-') {
      return Fail("unknown option " + std::string(arg) + " (see --help)");
    } else if (options.folder.empty()) {
      options.folder = arg;
    } else {
      return Fail("only one folder, please (see --help)");
    }
  }
  // A missing folder prints the usage and gives status 2, unlike the other errors, which give 1.
  if (options.folder.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // --driver, when given, skips the search.
  if (options.driver_library.empty()) options.driver_library = FindDriverLibrary();
  if (options.driver_library.empty())
    return Fail("can't find libQuillonSqlDrv.so; name it with --driver");

  try {
    // CreateDemoServer reports failure by throwing; the catch below turns that into status 1.
    demo::ContentSummary summary = demo::CreateDemoServer(options);
    std::printf(
        "Created %s: %d domains, %d users, %d folders, %d messages, %d groups, %d rules, "
        "%d list entries, %d schedules, %d ETRN/ATRN jobs, %d remote POP jobs, %d audit records.\n"
        "Global administrator: %s\n",
        options.folder.c_str(), summary.domains, summary.users, summary.folders, summary.messages,
        summary.groups, summary.rules, summary.list_entries, summary.schedules,
        summary.etrn_atrn_jobs, summary.remote_pop_jobs, summary.audits,
        options.admin_name.c_str());
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  return 0;
}

#pragma once
// The console's command line. Options begin with "-" or "/" (or "--") and are recognised in any
// case; every other word is ignored, and so is an option of another name.
//
//   -local                 local computer mode: the server running in the working folder
//   -remote CONNECTION     remote computer mode; CONNECTION is user:password@host:port or
//                          user@host:port, each part percent-encoded ("%3A" for ":", "%40" for
//                          "@"); without a password part it comes from $TELLWIN_PASSWORD or the
//                          login dialog. An invalid CONNECTION is ignored and the dialog shown.
//   -exclusive             exclusive mode on the stores of the working folder
//   -startup               exclusive mode, then the start-up path
//   --folder DIR           the working folder (the server's folder) instead of the usual one
//   --page PATH            the page of the tree node PATH (captions joined by " > ")
//   --test-rules VALUES    opens the rules tester with IP,HOST,MAIL FROM,RCPT TO and tests them
//   --screenshot FILE      renders the window showing --page (or the rules tester) into a PNG
//                          file and ends
//   --size WxH             the window's size for --screenshot
//   --help                 the usage text
//
// When several options choose a mode, the last one wins.

#include <optional>
#include <string>
#include <vector>

#include "control/connection_text.h"

namespace quillon::shell {

// The connection modes in the order the login dialog numbers them.
enum class TConnectionMode { kLocal = 0, kRemote = 1, kExclusive = 2, kCancelled = 3 };

struct TShellCommandLine {
  // A mode was chosen here: the first pass of the login loop takes it without the dialog.
  bool skip_dialog = false;
  TConnectionMode mode = TConnectionMode::kLocal;
  // Run the start-up path after connecting instead of showing the main window.
  bool startup_path = false;
  // The server of remote mode, when the command line named one.
  std::optional<TRemoteTarget> remote;

  std::string folder;
  std::string page;
  std::string screenshot;
  // IP,HOST,MAIL FROM,RCPT TO for the rules tester; empty: no tester.
  std::string test_rules;
  int width = 0;
  int height = 0;
  bool help = false;
  // Set when the program's own options are wrong; the program shows it and ends.
  std::string error;
};

// `startup_mode` is the setting that asks for the start-up path: it wins over every connection
// option of the command line (the program's own options still count).
TShellCommandLine ParseShellCommandLine(const std::vector<std::string>& args, bool startup_mode);

// The text of --help.
std::string ShellUsageText();

}  // namespace quillon::shell

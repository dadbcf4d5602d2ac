/*
 * Turns the console's argument words into a TShellCommandLine in one left-to-right pass, and
 * supplies the --help text. Each word goes through OptionName; the value options and help are read
 * in every case, while connection options set the mode only when the start-up setting is off, the
 * last one read winning. After the pass the start-up setting forces exclusive mode with the
 * start-up path, and a screenshot without a chosen mode becomes an error.
 */
#include "shell/command_line.h"

#include <charconv>
#include <string_view>

#include "foundation/ascii_text.h"

namespace quillon::shell {

namespace {

// The option's name without its lead characters, in small letters; nothing for other words.
std::optional<std::string> OptionName(std::string_view word) {
  // "-" or "/" alone is too short to be an option.
  if (word.size() < 2 || (word[0] != '-' && word[0] != '/')) return std::nullopt;
  // Two dashes are dropped only when a name follows: "--Folder" gives "folder", "/local" gives
  // "local", and "--" alone gives "-".
  word.remove_prefix(word.size() > 2 && word[0] == '-' && word[1] == '-' ? 2 : 1);
  return LowerAscii(std::string(word));
}

bool ParsePositive(std::string_view text, int& value) {
  // from_chars takes no sign or spaces; trailing text ("700px" stops at "p"), overflow, zero and
  // negatives all fail.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value > 0;
}

bool ParseSize(std::string_view text, int& width, int& height) {
  // Splits at the first "x" or "X": "1000x700" gives 1000 and 700, "1000x" fails on the empty
  // height and "10x20x30" on the height "20x30".
  const size_t x = text.find_first_of("xX");
  return x != std::string_view::npos && ParsePositive(text.substr(0, x), width) &&
         ParsePositive(text.substr(x + 1), height);
}

}  // namespace

TShellCommandLine ParseShellCommandLine(const std::vector<std::string>& args, bool startup_mode) {
  TShellCommandLine line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::optional<std::string> name = OptionName(args[i]);
    if (!name) continue;
    // Any next word is a value, even one that looks like an option: "--page -local" sets the page
    // to "-local".
    const bool has_value = i + 1 < args.size();
    if (*name == "folder" || *name == "page" || *name == "screenshot" || *name == "size" ||
        *name == "test-rules") {
      if (!has_value) {
        line.error = args[i] + " needs a value";
        // Parsing stops at the first error; later words are not read.
        break;
      }
      const std::string& value = args[++i];
      if (*name == "folder") line.folder = value;
      if (*name == "page") line.page = value;
      if (*name == "screenshot") line.screenshot = value;
      if (*name == "test-rules") line.test_rules = value;
      if (*name == "size" && !ParseSize(value, line.width, line.height)) {
        line.error = "--size takes WIDTHxHEIGHT, e.g. 1000x700, not '" + value + "'";
        break;
      }
    } else if (*name == "help" || *name == "h" || *name == "?") {
      line.help = true;
    } else if (startup_mode) {
      // The start-up request of the settings file overrides every connection option.
    } else if (*name == "local") {
      // -local also clears a start-up path chosen by an earlier -startup.
      line.mode = TConnectionMode::kLocal;
      line.skip_dialog = true;
      line.startup_path = false;
    } else if (*name == "exclusive" || *name == "startup") {
      line.mode = TConnectionMode::kExclusive;
      line.skip_dialog = true;
      // -exclusive and -startup share the mode; only -startup asks for the start-up path.
      line.startup_path = *name == "startup";
    } else if (*name == "remote") {
      // -remote as the last word is ignored without an error.
      if (!has_value) continue;
      // An invalid target leaves the earlier mode in place, but its word is still consumed.
      if (std::optional<TRemoteTarget> target = ParseRemoteTarget(args[++i])) {
        line.remote = std::move(target);
        line.mode = TConnectionMode::kRemote;
        line.skip_dialog = true;
        line.startup_path = false;
      }
    }
  }
  // Applied after the loop so it overrides any mode the words chose; in this mode a -remote value
  // is not consumed, and unless it starts with "-" or "/" it is skipped as a plain word.
  if (startup_mode) {
    line.mode = TConnectionMode::kExclusive;
    line.skip_dialog = true;
    line.startup_path = true;
  }
  // Start-up mode satisfies this check too, since it sets skip_dialog; an earlier error is kept
  // instead.
  if (line.error.empty() && !line.screenshot.empty() && !line.skip_dialog)
    line.error = "--screenshot needs a connection option: -local, -remote or -exclusive";
  return line;
}

std::string ShellUsageText() {
  return "Usage: tellwin [-local | -remote CONNECTION | -exclusive | -startup] [--folder DIR]\n"
         "               [--page PATH] [--test-rules VALUES]\n"
         "               [--screenshot FILE [--size WxH]]\n"
         "\n"
         "The administration console of the mail server. Without a connection option it asks\n"
         "how to connect in the login dialog.\n"
         "\n"
         "  -local              the server running on this machine, in the working folder\n"
         "  -remote CONNECTION  user:password@host:port or user@host:port (percent-encoded:\n"
         "                      %3A for ':' and %40 for '@'); without a password it is taken\n"
         "                      from $TELLWIN_PASSWORD or asked in the login dialog\n"
         "  -exclusive          the stores of the working folder, the server stopped\n"
         "  -startup            exclusive mode, then starts the server program and ends\n"
         "  --folder DIR        the working folder: the server's folder (default: the\n"
         "                      program's folder when it holds Server.ini, else Quillon in\n"
         "                      the application data folder)\n"
         "  --page PATH         opens the page of the tree node PATH, its captions joined by\n"
         "                      \" > \", e.g. \"Access lists > Black Lists > IP\"\n"
         "  --test-rules VALUES opens the rules tester with the values IP,HOST,MAIL FROM,RCPT TO\n"
         "                      (any may be empty) and tests them; --screenshot then renders\n"
         "                      the tester with its results\n"
         "  --screenshot FILE   renders the window into the PNG file FILE and ends\n"
         "  --size WxH          the window's size for --screenshot\n"
         "  --help              this text\n";
}

}  // namespace quillon::shell

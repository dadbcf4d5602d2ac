/*
 * Turns the console's argument list into a TCommandLine in one left-to-right pass. Long options
 * ("--name" or "--name=value") are recognised anywhere by their lowercased name and take their
 * value from after "=" or from the next word. A "--" word not matched there is handled like any
 * other word: before the first command word, a word starting with "-" or "/" must be a connection
 * option or -h/-?, and from the first command word on such words are kept as arguments. A lone
 * "--" ends all option handling, and failures are raised as TUsageError.
 */
#include "tools/tellwinctl/command_line.h"

#include <algorithm>

#include "foundation/ascii_text.h"
#include "tools/tellwinctl/errors.h"
#include "tools/tellwinctl/text_forms.h"

namespace quillon::tellwinctl {

namespace {

// Only used to decide whether the word after -local is its folder or already the verb.
bool IsVerb(std::string_view word) {
  const std::vector<std::string>& verbs = Verbs();
  return std::find(verbs.begin(), verbs.end(), word) != verbs.end();
}

// The name of an option word: without its lead ("-", "--" or "/"), in small letters.
std::string OptionName(std::string_view arg) {
  // Strips two characters for "--" and one for "-" or "/", so "/Local", "-local" and "--LOCAL" all
  // give "local".
  if (arg.starts_with("--")) {
    arg.remove_prefix(2);
  } else {
    arg.remove_prefix(1);
  }
  return LowerAscii(arg);
}

// Splits on commas, lowercases each piece and skips empty ones: "Password,,Pop" adds "password"
// and "pop". The loop runs up to i == size so the last piece is closed like the others.
void AddReveal(TCommandLine& line, std::string_view fields) {
  size_t start = 0;
  for (size_t i = 0; i <= fields.size(); ++i) {
    if (i == fields.size() || fields[i] == ',') {
      if (i > start) line.reveal.insert(LowerAscii(fields.substr(start, i - start)));
      start = i + 1;
    }
  }
}

}  // namespace

// Built once on first call; the order is the one --help lists.
const std::vector<std::string>& Verbs() {
  static const std::vector<std::string> verbs = {"list",  "show",    "add", "change", "delete",
                                                 "audit", "options", "run", "fields"};
  return verbs;
}

TCommandLine ParseCommandLine(const std::vector<std::string>& args) {
  TCommandLine line;
  bool options_ended = false;
  // The value of an option, from "--name=value" or the next word.
  auto value_of = [&](size_t& i, std::string_view name, std::string_view inline_value,
                      bool has_inline) -> std::string {
    if (has_inline) return std::string(inline_value);
    // Consumes the next word by advancing the caller's index, so that word is not parsed again; an
    // option in last place has no value and fails.
    if (i + 1 >= args.size()) throw TUsageError("--" + std::string(name) + " needs a value");
    return args[++i];
  };

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_ended && arg == "--") {
      options_ended = true;
      continue;
    }
    // The size check leaves out a bare "--", which is handled above, so the name is never empty.
    if (!options_ended && arg.size() > 2 && arg.starts_with("--")) {
      const size_t equals = arg.find('=');
      const std::string name =
          LowerAscii(arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2));
      const bool has_inline = equals != std::string::npos;
      const std::string_view inline_value =
          has_inline ? std::string_view(arg).substr(equals + 1) : std::string_view();
      // Flag options reject an inline value such as "--json=1" rather than ignoring it.
      auto no_value = [&] {
        if (has_inline) throw TUsageError("--" + name + " takes no value");
      };
      if (name == "help") {
        no_value();
        line.help = true;
        continue;
      }
      if (name == "json") {
        no_value();
        line.json = true;
        continue;
      }
      if (name == "verbose") {
        no_value();
        line.verbose = true;
        continue;
      }
      if (name == "accept-new-server") {
        no_value();
        line.accept_new_server = true;
        continue;
      }
      if (name == "with-content") {
        no_value();
        line.with_content = true;
        continue;
      }
      if (name == "ca-file") {
        line.ca_file = value_of(i, name, inline_value, has_inline);
        continue;
      }
      if (name == "min-tls") {
        line.min_tls = value_of(i, name, inline_value, has_inline);
        continue;
      }
      if (name == "reveal") {
        AddReveal(line, value_of(i, name, inline_value, has_inline));
        continue;
      }
    }
    // A lone "-" or "/" is too short to be an option and becomes a word.
    const bool looks_like_option =
        arg.size() > 1 && (arg[0] == '-' || arg[0] == '/') && !options_ended;
    // Connection options count only before the first command word; after it, words such as "-5" or
    // "/path" stay arguments.
    if (line.words.empty() && looks_like_option) {
      const std::string name = OptionName(arg);
      if (name == "h" || name == "?") {
        line.help = true;
        continue;
      }
      TConnectionMode mode = TConnectionMode::kNone;
      if (name == "exclusive") mode = TConnectionMode::kExclusive;
      if (name == "local") mode = TConnectionMode::kLocal;
      if (name == "remote") mode = TConnectionMode::kRemote;
      if (mode == TConnectionMode::kNone) throw TUsageError("unknown option '" + arg + "'");
      // A second connection option fails even when it repeats the same mode.
      if (line.mode != TConnectionMode::kNone)
        throw TUsageError("give one connection option: -exclusive, -local or -remote");
      line.mode = mode;
      const bool has_next = i + 1 < args.size();
      if (mode == TConnectionMode::kExclusive) {
        if (!has_next) throw TUsageError(arg + " needs the server folder");
        line.folder = args[++i];
      } else if (mode == TConnectionMode::kRemote) {
        if (!has_next) throw TUsageError(arg + " needs user[:password]@host:port");
        line.remote = args[++i];
      } else if (has_next && !IsVerb(args[i + 1]) && !args[i + 1].starts_with("-")) {
        line.folder = args[++i];
      }
      continue;
    }
    line.words.push_back(arg);
  }
  return line;
}

}  // namespace quillon::tellwinctl

/*
 * Carries out one console run and turns its outcome into an exit status. RunConsole clears the
 * error log, installs the driver hooks, sends file commands to their own handlers, parses the
 * command line, and runs either "fields" (no connection) or Execute. Execute checks the command's
 * words before anything is opened, opens a TSession for the chosen mode, runs the command with its
 * output held in a buffer, and prints the buffer only when the connection survived and the count
 * of reported errors did not change. The error log and the atomic error count are shared with the
 * hooks for the whole run.
 */
#include "tools/tellwinctl/console.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ostream>
#include <sstream>

#include "control/connection_text.h"
#include "drivers/driver_hooks.h"
#include "foundation/error_log.h"
#include "tools/tellwinctl/command_line.h"
#include "tools/tellwinctl/context.h"
#include "tools/tellwinctl/kinds.h"
#include "tools/tellwinctl/offline_commands.h"
#include "tools/tellwinctl/output.h"
#include "tools/tellwinctl/session.h"
#include "tools/tellwinctl/text_forms.h"
#include "tools/tellwinctl/value_forms.h"

namespace quillon::tellwinctl {

namespace {

// What the error hook received since the program started: a failure of the object model, the
// drivers or the connection, where the driver log hook only carries the drivers' own notes.
std::atomic<uint64_t> reported_errors{0};

// A null text still appends an empty line instead of being read.
void ErrorToLog(const char* text) {
  ErrorLog().Append(text != nullptr ? text : "");
}

// Every call moves the counter, which CheckCommandOutcome compares against its value from before
// the command.
void ErrorReported(const char* text) {
  reported_errors.fetch_add(1);
  ErrorToLog(text);
}

// Log lines are converted with Utf8FromAnsi before they reach the error stream.
void WriteErrorLog(std::ostream& err) {
  for (const std::string& line : ErrorLog().TakeLines()) err << Utf8FromAnsi(line) << '\n';
}

// A data command checked against its kind before any connection is made.
struct TDataCommand {
  std::string verb;
  const TKind* kind = nullptr;
  std::vector<std::string> parents;
  std::string key;
  std::vector<std::string> assignments;
};

// For verb "change", object N with parents P1, P2 and key K this gives "change N P1 P2 K
// FIELD=VALUE...", the same word layout ParseDataCommand expects.
std::string KindUsage(const TKind& kind, const std::string& verb) {
  std::string text = verb + " " + kind.Name();
  for (const std::string& parent : kind.Parents()) text += " " + parent;
  if (verb != "list" && verb != "add") text += " " + kind.Key();
  if (verb == "add" || verb == "change") text += " FIELD=VALUE...";
  return text;
}

// Layout: verb, object, the kind's parents, a key unless the verb is list or add, then
// assignments. For a kind with one parent, fixed is 2 + 1 + 1 = 4 for show, change and delete:
// show and delete need exactly 4 words, change more than 4, so at least one FIELD=VALUE.
TDataCommand ParseDataCommand(const std::vector<std::string>& words) {
  TDataCommand command;
  command.verb = words[0];
  if (words.size() < 2) throw TUsageError(command.verb + " needs an object, e.g. domains");
  command.kind = FindKind(words[1]);
  if (command.kind == nullptr) throw TUsageError("unknown object '" + words[1] + "'");
  const TKind& kind = *command.kind;
  if (kind.ListOnly() && command.verb != "list")
    throw TUsageError(kind.Name() + " can only be listed");

  const size_t parents = kind.Parents().size();
  const bool has_key = command.verb != "list" && command.verb != "add";
  const bool has_fields = command.verb == "add" || command.verb == "change";
  const size_t fixed = 2 + parents + (has_key ? 1 : 0);
  const bool fits = has_fields ? words.size() > fixed : words.size() == fixed;
  if (!fits) throw TUsageError("usage: tellwinctl CONNECTION " + KindUsage(kind, command.verb));
  // The casts turn the size_t counts into the signed offsets the iterators take.
  command.parents.assign(words.begin() + 2, words.begin() + 2 + static_cast<long>(parents));
  if (has_key) command.key = words[2 + parents];
  command.assignments.assign(words.begin() + static_cast<long>(fixed), words.end());
  return command;
}

// The last branch covers only "delete": unknown verbs are refused in RunConsole, and fields, run,
// audit and options never reach this function.
void RunDataCommand(TContext& context, const TDataCommand& command) {
  const TKind& kind = *command.kind;
  if (command.verb == "list") {
    kind.List(context, command.parents);
  } else if (command.verb == "show") {
    kind.Show(context, command.parents, command.key);
  } else if (command.verb == "add") {
    kind.Add(context, command.parents, command.assignments);
  } else if (command.verb == "change") {
    kind.Change(context, command.parents, command.key, command.assignments);
  } else {
    kind.Delete(context, command.parents, command.key);
  }
}

struct TRunCommand {
  TJobKind kind = TJobKind::kRemotePop;
  std::vector<uint32_t> numbers;
};

// The object word goes through FindKind, so it is spelled as for data commands; every later word
// is a number list, and no numbers means all jobs of that kind.
TRunCommand ParseRunCommand(const std::vector<std::string>& words) {
  const std::string usage = "usage: tellwinctl CONNECTION run pop-jobs|etrn-jobs [NUMBER...]";
  if (words.size() < 2) throw TUsageError(usage);
  TRunCommand command;
  const TKind* kind = FindKind(words[1]);
  if (kind != nullptr && kind->Name() == "pop-jobs") {
    command.kind = TJobKind::kRemotePop;
  } else if (kind != nullptr && kind->Name() == "etrn-jobs") {
    command.kind = TJobKind::kEtrnAtrn;
  } else {
    throw TUsageError(usage);
  }
  for (size_t i = 2; i < words.size(); ++i) {
    for (int32_t number : ParseNumberList(words[i], "the job numbers"))
      command.numbers.push_back(static_cast<uint32_t>(number));
  }
  return command;
}

// Needs no session: the field description goes straight to io.out, as JSON when --json is set.
void RunFields(const TCommandLine& line, TConsoleIo& io) {
  if (line.words.size() != 2) throw TUsageError("usage: tellwinctl fields OBJECT");
  const TKind* kind = FindKind(line.words[1]);
  if (kind == nullptr) throw TUsageError("unknown object '" + line.words[1] + "'");
  kind->WriteFields(*io.out, line.json);
}

// With no mode this only throws; Execute calls it early for that message before anything is
// opened.
std::unique_ptr<TSession> OpenSession(const TCommandLine& line, TConsoleIo& io) {
  switch (line.mode) {
    case TConnectionMode::kExclusive:
      return OpenExclusiveSession(line.folder, io);
    case TConnectionMode::kLocal:
    case TConnectionMode::kRemote:
      return OpenControlSession(line, io);
    case TConnectionMode::kNone:
      break;
  }
  throw TUsageError(
      "no connection option: give -exclusive DIR, -local [DIR] or -remote "
      "user@host:port");
}

void RunCommand(TContext& context, const TDataCommand& data, const TRunCommand& run) {
  const std::vector<std::string>& words = context.line.words;
  const std::string& verb = words[0];
  if (verb == "run") {
    std::string error;
    if (!context.session.RunJobs(run.kind, run.numbers, error)) throw TCommandError(error);
  } else if (verb == "audit") {
    RunAudit(context, std::vector<std::string>(words.begin() + 1, words.end()));
  } else if (verb == "options") {
    RunOptions(context, std::vector<std::string>(words.begin() + 1, words.end()));
  } else {
    RunDataCommand(context, data);
  }
}

// A command has failed, whatever it made of the neutral answers it got, when the connection
// ended under it or the error hook received anything since `reported_before`.
void CheckCommandOutcome(const TSession& session, uint64_t reported_before) {
  if (session.ConnectionLost())
    throw TCommandError("the connection to the server ended during the command");
  if (reported_errors.load() != reported_before)
    throw TCommandError("the command failed: errors were reported while it ran");
}

// Checks the whole command line, connects, and carries out the command. The session ends (and
// with it the connection) before the caller reports a failure.
void Execute(const TCommandLine& line, TConsoleIo& io) {
  const std::string& verb = line.words[0];
  TDataCommand data;
  TRunCommand run;
  if (verb == "run") {
    run = ParseRunCommand(line.words);
  } else if (verb != "audit" && verb != "options") {
    data = ParseDataCommand(line.words);
  }
  // Fails on a missing connection option and on bad -remote text here, so such mistakes are usage
  // errors raised before any connection is tried.
  if (line.mode == TConnectionMode::kNone) OpenSession(line, io);
  if (line.mode == TConnectionMode::kRemote && !ParseRemoteTarget(line.remote)) {
    throw TUsageError(
        "invalid connection text for -remote: user[:password]@host:port is expected, with ':' "
        "and '@' inside a value written %3A and %40");
  }
  // Commands that need a running server are refused before the stores are opened.
  if (verb == "run" && line.mode == TConnectionMode::kExclusive)
    throw TCommandError(kExclusiveRefusal);

  // From here the stores are open or the server is connected, and the session's end closes them.
  std::unique_ptr<TSession> session = OpenSession(line, io);
  // What the driver layer reported while connecting is worth knowing even when the command works.
  WriteErrorLog(*io.err);
  // The command's output is held back until the command is known to have worked, so that a
  // failure prints nothing that could pass for a result (an empty table, say).
  std::ostringstream output;
  // Only standard output is redirected; errors, prompts and the cancel flag still reach the real
  // terminal.
  TConsoleIo command_io = io;
  command_io.out = &output;
  TContext context{*session, line, command_io};
  // Snapshot of the error count, so only errors reported while the command runs make it fail.
  const uint64_t reported_before = reported_errors.load();
  try {
    RunCommand(context, data, run);
  } catch (const TCommandError&) {
    // A lost connection or a reported error explains the failure better than what the command
    // made of it.
    CheckCommandOutcome(*session, reported_before);
    // Reached only when neither a lost connection nor a reported error was found; the buffered
    // output is dropped.
    throw;
  } catch (const TInterrupted&) {
    // What was done before Ctrl-C is shown; the exit status tells that it is not all.
    *io.out << output.str();
    throw;
  }
  // A command that finished without an exception still fails if the connection ended or an error
  // was reported.
  CheckCommandOutcome(*session, reported_before);
  *io.out << output.str();
  // The log is written a second time only with --verbose, now with what the drivers reported
  // during the command.
  if (line.verbose) WriteErrorLog(*io.err);
}

}  // namespace

std::string UsageText() {
  std::ostringstream out;
  out << "Usage: tellwinctl CONNECTION [OPTIONS] COMMAND\n"
         "The command-line console of the mail server: lists, shows, adds, changes and deletes\n"
         "the records of the server's data sets and edits its options.\n"
         "\n"
         "CONNECTION (one of; \"-\" or \"/\" before the name, in any case):\n"
         "  -exclusive DIR   work on the stores of the server folder DIR directly; the server\n"
         "                   MUST be stopped\n"
         "  -local [DIR]     connect to the server running on this machine, with the connection\n"
         "                   parameters it wrote into its folder DIR (default: the current "
         "folder)\n"
         "  -remote user[:password]@host:port\n"
         "                   connect to a server over the network; ':' and '@' inside a value are\n"
         "                   written %3A and %40. Without a password part the password comes from\n"
         "                   $TELLWIN_PASSWORD or is asked for on the terminal, which keeps it "
         "out\n"
         "                   of the process list\n"
         "\n"
         "OPTIONS:\n"
         "  --json                write JSON instead of a table\n"
         "  --reveal FIELD[,...]  show these password fields in clear (default \"********\")\n"
         "  --with-content        delete: also delete a domain's users or a user's folders\n"
         "  --accept-new-server   trust a server certificate not seen before (-remote, and\n"
         "                        -local when the server keeps no ControlCert.pem)\n"
         "  --ca-file FILE        verify the server against these CA certificates (the same)\n"
         "  --min-tls VERSION     the oldest TLS version to accept: 1.0, 1.1, 1.2 (the\n"
         "                        default) or 1.3\n"
         "  --verbose             also show what the drivers reported when the command works\n"
         "  --help                this text\n"
         "\n"
         "COMMANDS:\n";
  // Only the five data verbs, with the same key and field rules as KindUsage.
  const std::vector<std::string> verbs = {"list", "show", "add", "change", "delete"};
  for (const std::string& verb : verbs) {
    out << "  " << verb << " OBJECT";
    if (verb != "list" && verb != "add") out << " KEY";
    if (verb == "add" || verb == "change") out << " FIELD=VALUE...";
    out << "\n";
  }
  out << "  audit number HEX16 | sender ADDRESS | recipient ADDRESS\n"
         "  options list [SECTION] | options get SECTION KEY | options set SECTION KEY VALUE\n"
         "  run pop-jobs|etrn-jobs [NUMBER...]   (a running server only)\n"
         "  fields OBJECT          the fields of an object, no connection needed\n"
         "\n"
         "COMMANDS ON FILES (no CONNECTION):\n";
  for (const TOfflineCommand& command : OfflineCommands())
    out << "  tellwinctl " << command.usage << "\n";
  out << "\n"
         "OBJECTS (with the parent records that lead to them, and their key):\n";
  // List-only kinds show an empty key; the table is written to a string first so that every line
  // can be indented by two spaces.
  std::vector<TRow> rows;
  for (const std::unique_ptr<TKind>& kind : Kinds()) {
    std::string path = kind->Name();
    for (const std::string& parent : kind->Parents()) path += " " + parent;
    rows.push_back({TCell::Text(path), TCell::Text(kind->ListOnly() ? "" : kind->Key()),
                    TCell::Text(kind->Summary())});
  }
  std::ostringstream table;
  WriteTable(table, {"object", "key", "holds"}, rows);
  std::istringstream lines(table.str());
  for (std::string line; std::getline(lines, line);) out << "  " << line << "\n";
  out << "\n"
         "A password field given as \"-\" (password=-) is read from the terminal without echo,\n"
         "or from standard input; so is the value of \"options set\" for a key naming a password.\n"
         "Times are UTC. Exit status: 0 done, 1 failed, 2 usage error, 130 interrupted.\n"
         "\n"
         "Examples:\n"
         "  tellwinctl -exclusive /srv/quillon list users example.com\n"
         "  tellwinctl -exclusive /srv/quillon add users example.com name=carol password=-\n"
         "  tellwinctl -local /srv/quillon --json show domains example.com\n"
         "  TELLWIN_PASSWORD=... tellwinctl -remote admin@mail.example.com:11111 run pop-jobs 3\n";
  return out.str();
}

// The log is cleared before the hooks are installed, and the scoped hooks stay in place until this
// function returns.
int RunConsole(const std::vector<std::string>& args, TConsoleIo& io) {
  // What the object model and the drivers report during the run goes to the console's error log.
  ErrorLog().Clear();
  const TScopedDriverHooks hooks(&ErrorReported, &ErrorToLog);
  std::ostream& err = *io.err;
  try {
    if (!args.empty()) {
      // File commands are matched on the first word before any parsing, so they take no connection
      // option and their arguments are not read as options.
      if (const TOfflineCommand* command = FindOfflineCommand(args[0])) {
        const int status = command->run({args.begin() + 1, args.end()}, io);
        io.out->flush();
        return status;
      }
    }
    const TCommandLine line = ParseCommandLine(args);
    if (line.help) {
      *io.out << UsageText();
      return kExitOk;
    }
    if (line.words.empty()) throw TUsageError("no command given");
    const std::string& verb = line.words[0];
    const std::vector<std::string>& verbs = Verbs();
    // The verb list includes "fields", which is handled without a connection below.
    if (std::find(verbs.begin(), verbs.end(), verb) == verbs.end())
      throw TUsageError("unknown command '" + verb + "'");
    if (verb == "fields") {
      RunFields(line, io);
    } else {
      Execute(line, io);
    }
    io.out->flush();
    return kExitOk;
  } catch (const TUsageError& error) {
    err << "tellwinctl: " << error.what() << "\nTry 'tellwinctl --help'.\n";
    return kExitUsage;
  } catch (const TInterrupted&) {
    err << "tellwinctl: interrupted\n";
    return kExitInterrupted;
  } catch (const std::exception& error) {
    err << "tellwinctl: " << error.what() << "\n";
    WriteErrorLog(err);
    return kExitFailure;
  }
}

}  // namespace quillon::tellwinctl

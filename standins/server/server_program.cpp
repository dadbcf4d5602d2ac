/*
 * Parses the command line and runs the server. RunServer changes into the folder and sets up
 * logging and the driver hooks. Start then loads Server.ini, takes the folder lock, loads every
 * storage driver, prepares the control certificate, starts the listener, registers the server
 * window and writes the local connection parameters. After wait_for_stop returns, Start takes
 * these down again. A failing step logs its reason and gives 1, and an exception that escapes
 * Start is caught by RunServer and also gives 1.
 */
#include "server_program.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>

#include "drivers/builtin_settings.h"
#include "drivers/driver_hooks.h"
#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "foundation/ascii_text.h"
#include "foundation/log_file.h"
#include "foundation/secret.h"
#include "platform/ini_file.h"
#include "standins/server/admin_file.h"
#include "standins/server/server_log.h"
#include "standins/server/server_stores.h"

#include "conn_params_file.h"
#include "control_cert.h"
#include "control_listener.h"
#include "folder_lock.h"
#include "server_window.h"

namespace quillon::server {

namespace {

// Accepts only a whole decimal number up to 65535, with 0 allowed; "-1", "80x", "" and "70000"
// fail.
bool ParsePort(const std::string& text, uint16_t& port) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 65535) return false;
  port = static_cast<uint16_t>(value);
  return true;
}

// The driver layer's messages go to the server's log.
std::atomic<TServerLog*> hook_log{nullptr};

// Serves as both the error hook and the driver log hook. NoteDriverReport runs for every report,
// and the line is dropped when no log is set or the text is null.
void LogHook(const char* text) {
  NoteDriverReport();
  if (TServerLog* log = hook_log.load(); log != nullptr && text != nullptr)
    log->Write(kLogError, text);
}

// Points both driver hooks at the log for the scope's lifetime and clears them on destruction.
// RunServer declares it after the log, so the hooks are cleared before the log is destroyed.
class HookScope {
 public:
  explicit HookScope(TServerLog& log) {
    hook_log = &log;
    SetErrorHook(LogHook);
    SetDriverLogHook(LogHook);
  }
  ~HookScope() {
    SetErrorHook(nullptr);
    SetDriverLogHook(nullptr);
    hook_log = nullptr;
  }
  HookScope(const HookScope&) = delete;
  HookScope& operator=(const HookScope&) = delete;
};

// ".\SrvConnParams" while the server runs, for the administrator the server names for local
// connections.
class LocalParams {
 public:
  // Nothing is written until Write. The destructor removes the file, so Start leaves none behind
  // when it returns or throws after building this object.
  LocalParams(TServerStores& stores, TServerLog& log, std::string admin, uint32_t address,
              uint16_t port)
      : stores_(stores), log_(log), admin_(std::move(admin)), address_(address), port_(port) {}
  ~LocalParams() { Remove(); }
  LocalParams(const LocalParams&) = delete;
  LocalParams& operator=(const LocalParams&) = delete;

  // Writes the file from the administrators' file as it is now.
  void Write() {
    // Serializes the call made at start-up with those made by the admins-written handler.
    std::lock_guard lock(mutex_);
    TAdminCredentials admin;
    // The password is wiped however Write returns.
    WipeOnExit wipe_password(admin.password);
    const AdminLookup found = stores_.FindAdmin(admin_, admin);
    // Any earlier file is removed, so consoles do not find one naming an administrator who is no
    // longer usable.
    if (found != AdminLookup::kFound) {
      Remove();
      const std::string who = admin_.empty() ? "no global administrator"
                                             : "no usable global administrator '" + admin_ + "'";
      log_.Write(kLogError, "Local connection parameters not written: " + who);
      return;
    }
    // Failures are logged, not thrown, so the server keeps running without the file.
    try {
      std::string content = EncodeConnParams(address_, port_, admin.name, admin.password);
      WipeOnExit wipe_content(content);
      WriteConnParams(path_, content);
      log_.Write(kLogNote, "Local connection parameters written for '" + admin.name + "'");
    } catch (const std::exception& error) {
      log_.Write(kLogError, error.what());
    }
  }

  // Also removes a file left by a server that did not stop cleanly.
  void Remove() {
    // A file that is already gone is not an error; any other failure is only logged.
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
      log_.Write(kLogError, "Can't remove '" + path_ + "': " + std::strerror(errno));
  }

 private:
  TServerStores& stores_;
  TServerLog& log_;
  const std::string admin_;
  const uint32_t address_;
  const uint16_t port_;
  const std::string path_ = BuiltinFilePath(kConnParamsFile);
  std::mutex mutex_;
};

// The sections "Driver0", "Driver1" ... of "Server.ini", counted as the driver registry reads
// them: up to the first missing number.
int DriverSectionCount(const platform::IniFile& ini) {
  int count = 0;
  while (ini.SectionExists("Driver" + std::to_string(count))) ++count;
  return count;
}

int Start(const TServerSettings& settings, TControlLog& log,
          const std::function<void()>& wait_for_stop) {
  // The current folder is named because RunServer may have changed into the server folder.
  const std::string ini_path = BuiltinFilePath(kServerIniFileName);
  platform::IniFile ini;
  try {
    if (!ini.Load(ini_path)) {
      std::error_code error;
      log.Write(kLogError, "No server here: '" + ini_path + "' not found in '" +
                               std::filesystem::current_path(error).string() + "'");
      return 1;
    }
  } catch (const std::exception& error) {
    log.Write(kLogError, std::string("Can't read the server's settings: ") + error.what());
    return 1;
  }
  // Before anything of the folder is touched: a second server must leave the first one's files
  // (".\SrvConnParams" above all) alone.
  std::string lock_error;
  // Declared before the other objects that touch the folder, the lock is released only after they
  // are all destroyed when Start returns.
  const std::unique_ptr<TFolderLock> folder_lock =
      TFolderLock::Acquire(BuiltinFilePath(kFolderLockFile), lock_error);
  if (!folder_lock) {
    log.Write(kLogError, lock_error);
    return 1;
  }
  const ServerOptions options = LoadServerOptions();
  // The control log file is opened unless Common/LogToFile is false, with split mode 0 and a limit
  // of 5000 by default.
  if (ini.ReadBool("Common", "LogToFile", true)) {
    log.OpenFile(options.folders.log + "Control%s.LOG",
                 static_cast<int>(ini.ReadInteger("Common", "ControlLogSplitMode", 0)),
                 ini.ReadInteger("Common", "ControlLogSizeLimit", 5000));
  }

  TListenerOptions listen;
  listen.faults = settings.faults;
  // The command line wins over Server.ini, and an empty result from either, including --bind "",
  // falls back to 127.0.0.1.
  listen.bind_address =
      settings.bind_address.value_or(ini.ReadString(kControlSection, kControlBindKey));
  if (listen.bind_address.empty()) listen.bind_address = kDefaultBindAddress;
  // The order is --port, then [Control] Port, then 11111. An unparsable Port in Server.ini ends
  // the start instead of falling back.
  if (settings.port) {
    listen.port = *settings.port;
  } else if (const auto text = ini.Find(kControlSection, kControlPortKey)) {
    if (!ParsePort(*text, listen.port)) {
      log.Write(kLogError, "Invalid control port '" + *text + "'");
      return 1;
    }
  } else {
    listen.port = kDefaultControlPort;
  }
  // The seconds a wrong logon proof waits for its answer, as on the server's other ports (at
  // most an hour, which keeps the value within the clock's range).
  listen.invalid_auth_delay = std::chrono::seconds(
      std::clamp<int64_t>(ini.ReadInteger("Common", "InvalidAuthDelay", 5), 0, 3600));
  // Empty when neither the command line nor Server.ini names one; Write passes it to FindAdmin as
  // it is.
  const std::string local_admin =
      settings.local_admin.value_or(ini.ReadString(kControlSection, kLocalAdminKey));

  // A server that served without one of its stores would show consoles that store as empty, so
  // every driver named must load (the hook has logged why one did not).
  const int sections = DriverSectionCount(ini);
  // Counting stops at the first missing number, so without a Driver0 section there is nothing to
  // serve, even if Driver1 exists.
  if (sections == 0) {
    log.Write(kLogError, "'" + ini_path + "' names no storage driver");
    return 1;
  }
  TDrivers drivers;
  const bool loaded = drivers.LoadLocal(kServerIniFileName);
  // The registry holds the built-in driver besides those of the sections.
  const int failed = sections - (loaded ? drivers.Count() - 1 : 0);
  if (failed != 0) {
    log.Write(kLogError, std::to_string(failed) + " of the " + std::to_string(sections) +
                             " storage drivers of '" + ini_path + "' could not be loaded");
    return 1;
  }
  // Count includes the built-in driver, so it is listed too.
  for (int i = 0; i < drivers.Count(); ++i)
    log.Write(kLogNote, "Driver '" + drivers.Item(i)->DriverName() + "' loaded");

  // True only when a new pair was made. A throw here ends the start with 1 through RunServer.
  if (EnsureControlCertificate(BuiltinBaseFolder()))
    log.Write(kLogNote, std::string("New control certificate '") + kControlCertFile + "' made");
  // Declared before the listener that keeps a reference to it, the context is destroyed after the
  // listener.
  const std::unique_ptr<TSSLContext> context = NewControlContext(BuiltinBaseFolder());

  TServerStores stores(drivers, BuiltinFilePath(kGlobalAdminsFileName));
  TControlListener listener(stores, log, *context, listen);
  // Throws when the port cannot be bound, which ends the start with 1 through RunServer.
  listener.Start();
  log.Write(kLogNote,
            "Listening on " + listen.bind_address + ":" + std::to_string(listener.Port()));
  if (!listen.faults.Empty()) log.Write(kLogNote, "Faults: " + listen.faults.Describe());

  // Consoles in exclusive mode on this folder tell the server what they read and write.
  std::unique_ptr<TServerWindow> window;
  // The window is optional: when it cannot be registered, that is logged and the server runs
  // without it.
  try {
    window = std::make_unique<TServerWindow>(log);
  } catch (const std::exception& error) {
    log.Write(kLogError, std::string("No server window: ") + error.what());
  }

  // Local consoles connect to the loopback address unless the port listens on another one only.
  const uint32_t address =
      listener.Address() == htonl(INADDR_ANY) || listener.Address() == htonl(INADDR_LOOPBACK)
          ? 0
          : listener.Address();
  // Address 0 in the file stands for 127.0.0.1. It is written for a loopback listener and for one
  // on every address; any other address is written as it is.
  LocalParams params(stores, log, local_admin, address, listener.Port());
  // Written once here, before the handler installed next can write it again.
  params.Write();
  // A changed password of the local administrator reaches the file at once.
  stores.SetAdminsWrittenHandler([&params] { params.Write(); });

  // Blocks for the whole run; in QuillonM it returns when SIGTERM or SIGINT arrives.
  wait_for_stop();

  log.Write(kLogNote, "Stopping");
  // The window goes first, so no more notices are logged while stopping. The handler is cleared
  // before the file is removed, so a change to the administrators cannot write the file again
  // afterwards.
  window.reset();
  stores.SetAdminsWrittenHandler(nullptr);
  listener.Stop();
  params.Remove();
  // The drivers are disconnected only after the listener has ended every connection that could use
  // the stores.
  drivers.Disconnect();
  log.Write(kLogNote, "Stopped");
  return 0;
}

}  // namespace

CommandLineResult ParseCommandLine(const std::vector<std::string>& args, const char* env_faults,
                                   TServerSettings& settings, std::string& error) {
  // A bad variable fails before any argument is read, with the variable's name put before the
  // reason. Its faults come before those of --fault, so Find prefers them when both match.
  if (env_faults != nullptr && !settings.faults.AddList(env_faults, error)) {
    error = std::string(kFaultsVariable) + ": " + error;
    return CommandLineResult::kError;
  }
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the argument after the option and moves i past it, so "--folder --quiet" sets the
    // folder to "--quiet".
    const auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = "Option " + arg + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string text;
    // Help returns at once, whatever options come before or after it.
    if (arg == "--help" || arg == "-h") return CommandLineResult::kHelp;
    if (arg == "--folder") {
      if (!value(settings.folder)) return CommandLineResult::kError;
    } else if (arg == "--port") {
      uint16_t port = 0;
      if (!value(text)) return CommandLineResult::kError;
      if (!ParsePort(text, port)) {
        error = "Invalid port '" + text + "'";
        return CommandLineResult::kError;
      }
      // A repeated option keeps its last value.
      settings.port = port;
    } else if (arg == "--bind") {
      if (!value(text)) return CommandLineResult::kError;
      settings.bind_address = text;
    } else if (arg == "--local-admin") {
      if (!value(text)) return CommandLineResult::kError;
      settings.local_admin = text;
    } else if (arg == "--fault") {
      if (!value(text) || !settings.faults.Add(text, error)) return CommandLineResult::kError;
    } else if (arg == "--quiet") {
      settings.log_to_stderr = false;
    } else if (EqualsNoCase(arg, "/minimize") || EqualsNoCase(arg, "/silent") ||
               EqualsNoCase(arg, "/runlocalsrv")) {
      // The console starts the server with these; a foreground server has nothing to do for them.
    } else {
      // Any other argument, including a bare value with no option before it, is refused.
      error = "Unknown option '" + arg + "'";
      return CommandLineResult::kError;
    }
  }
  return CommandLineResult::kRun;
}

std::string UsageText() {
  return R"(Usage: QuillonM [options]

Runs the mail server's control port in the foreground until SIGTERM or SIGINT. The server
folder (the current folder, or --folder) must hold "Server.ini"; its stores are loaded from
the driver sections there, as the console loads them in exclusive mode. Consoles connect over
TLS ("ControlCert.pem" and "ControlKey.pem", made in the folder on first start) and log on
with a global administrator of "GlobalAdmins". While running, "SrvConnParams" tells consoles
on this machine how to connect. Lines go to "Control.LOG" in the log folder and to stderr.

Options:
  --folder DIR         the server folder (default: the current folder)
  --port N             the control port, 0 for any free one (default: [Control] Port of
                       Server.ini, else 11111)
  --bind ADDR          the IPv4 address to listen on, 0.0.0.0 for all (default:
                       [Control] BindAddress, else 127.0.0.1)
  --local-admin NAME   the administrator written to SrvConnParams (default: [Control]
                       LocalAdmin, else the first one of GlobalAdmins)
  --quiet              no log lines on stderr
  --fault SPEC         make a fault, for testing consoles (may be repeated):
                         drop[:CODE]      send half of the first reply, then close
                         wrong-id[:CODE]  reply under the request id plus one
                         oversize[:CODE]  announce a 32001-byte reply payload
                         delay=MS[:CODE]  wait MS milliseconds before replying
                         forge-proof      answer a good logon with a wrong server proof
                       CODE limits the fault to replies to that request code.
  --help               this text

/minimize, /silent and /runlocalsrv are accepted and ignored.

Environment:
  QUILLONM_FAULTS      faults as for --fault, separated by commas

Exit status: 0 after a clean stop, 1 when the server could not start, 2 for a bad command line.
)";
}

int RunServer(const TServerSettings& settings, const std::function<void()>& wait_for_stop) {
  // The server folder is chosen by changing the current folder of the process; the server window,
  // for one, registers in the block of the current folder. This failure goes to stderr because no
  // log exists yet.
  if (!settings.folder.empty() && ::chdir(settings.folder.c_str()) != 0) {
    std::fprintf(stderr, "QuillonM: can't use the folder '%s': %s\n", settings.folder.c_str(),
                 std::strerror(errno));
    return 1;
  }
  // Declared before the hooks, so the log outlives them.
  TControlLog log(settings.log_to_stderr);
  const HookScope hooks(log);
  // Start itself catches only a failure to read Server.ini. Any other exception, such as one from
  // the listener or the certificate, is caught here, so the program exits with 1 instead of
  // terminating.
  try {
    return Start(settings, log, wait_for_stop);
  } catch (const std::exception& error) {
    log.Write(kLogError, std::string("The server could not start: ") + error.what());
    return 1;
  }
}

}  // namespace quillon::server

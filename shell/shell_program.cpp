/*
 * Runs the console from start to exit in a fixed order: Start, then Login, then RunStartupPath
 * when the start-up path is requested, then Finish. Start reads the settings and the command line,
 * fixes the working folder, opens the link block, installs the error reporter and presets the
 * login; each step can end the run with an exit status. Login maps the login loop's outcome to a
 * status. Finish releases the block, the hooks and the connection once (guarded by finished_) and
 * writes the options back. The destructor runs only the release step.
 */
#include "shell/shell_program.h"

#include <exception>
#include <utility>

#include "editing/frames/confirmation.h"
#include "shell/server_start.h"
#include "working_folder.h"

namespace quillon::shell {

namespace {

// The error reporter: every failure the driver layer reports becomes a line of the Error Log.
void ReportToErrorLog(const char* text) {
  // A null text becomes an empty line, so ReportError never receives null from here.
  ReportError(text != nullptr ? text : "");
}

}  // namespace

// connector_ takes environment_.trust from the member, not from the moved-from parameter; this
// relies on environment_ being declared before connector_, and connector_ before login_.
TShellProgram::TShellProgram(IShellUi& ui, TShellEnvironment environment)
    : ui_(ui),
      environment_(std::move(environment)),
      connector_(ui, environment_.trust),
      login_(ui, connector_, ErrorLog()) {}

TShellProgram::~TShellProgram() {
  // Only the release runs here: the options are not written back and nothing is shown.
  if (!finished_) Release();
}

std::optional<int> TShellProgram::Start(const std::vector<std::string>& args) {
  // An empty settings_path in the environment selects the default file.
  settings_path_ =
      environment_.settings_path.empty() ? SettingsFilePath() : environment_.settings_path;
  std::string error;
  settings_ = ReadSettings(settings_path_, error);
  // A read error is only printed; the run goes on with the defaults ReadSettings returned.
  if (!error.empty()) ui_.PrintText(error, true);

  // The settings' start-up request goes to the parser, where it overrides any connection option on
  // the line.
  line_ = ParseShellCommandLine(args, settings_.startup_mode);
  // --help is checked before a usage error, so it wins even when the line also has an error.
  if (line_.help) {
    ui_.PrintText(ShellUsageText(), false);
    return kExitOk;
  }
  if (!line_.error.empty()) {
    ui_.PrintText("tellwin: " + line_.error + "\nTry 'tellwin --help'.", true);
    return kExitUsage;
  }
  // The request is acted on now and written back cleared at the end.
  settings_.startup_mode = false;
  // Finish reads this state back with NoConfirmations() and writes it, so a change made during the
  // run is kept.
  SetNoConfirmations(settings_.no_confirmations);

  // An empty result means failure, with the reason left in `error`.
  folder_ = FixWorkingFolder(line_.folder, environment_.program_folder, error);
  if (folder_.empty()) {
    ui_.ShowMessage(kStartingErrorCaption, error);
    return kExitFailure;
  }
  // The exception's own text is dropped; the message box always shows the same fixed text.
  try {
    // The block of the server whose folder this is: several servers may run on one machine.
    block_ = std::make_unique<TSharedBlock>(DefaultWindowNotifier(),
                                            ServerLinkName(environment_.link_block_name),
                                            ServerLinkName(environment_.link_mutex_name));
  } catch (const std::exception&) {
    ui_.ShowMessage(kStartingErrorCaption, "Can't create file mapping");
    return kExitFailure;
  }
  block_->RegisterConsoleWindow(environment_.console_window);
  SetLinkBlock(block_.get());

  // The hooks are installed only after the block is open and are reset in Release before the block
  // is closed.
  hooks_.emplace(&ReportToErrorLog, &ReportToErrorLog);

  login_.SetDefaultPassword(settings_.login_password);
  std::optional<std::string> password;
  // Without a getenv function, or when the variable is unset, no password is passed.
  if (environment_.getenv) password = environment_.getenv(kPasswordVariable);
  login_.Preset(line_, std::move(password));
  return std::nullopt;
}

std::optional<int> TShellProgram::Login() {
  // A screenshot is taken without anyone to answer a dialog.
  const bool interactive = line_.screenshot.empty();
  switch (login_.Run(interactive)) {
    case TLoginOutcome::kConnected:
      return std::nullopt;
    case TLoginOutcome::kCancelled:
      return kExitOk;
    case TLoginOutcome::kFailed:
      ui_.PrintText(login_.ErrorLogText(), true);
      return kExitFailure;
  }
  // Reached only for a value outside the three outcomes.
  return kExitFailure;
}

int TShellProgram::RunStartupPath() {
  ui_.PrintText(
      "The start-up wizards are not available yet: the server starts as it is configured.", false);
  // The server takes over the stores.
  Drivers().Disconnect();
  // program_folder ends with "/", so the server program's name is appended directly.
  const std::string program = environment_.server_program.empty()
                                  ? environment_.program_folder + kServerProgramName
                                  : environment_.server_program;
  // The result is kept so that ServerStart() can report it after this returns.
  server_start_ = StartServerProgram(program, folder_);
  if (!server_start_.started) {
    ui_.ShowMessage(kStartingErrorCaption, server_start_.message);
    return kExitFailure;
  }
  ui_.PrintText(server_start_.message, false);
  return kExitOk;
}

void TShellProgram::Release() {
  // Each step checks its own state, so Release also works after a Start that stopped before
  // opening the block.
  Drivers().Disconnect();
  hooks_.reset();
  if (block_) {
    block_->RegisterConsoleWindow(0);
    SetLinkBlock(nullptr);
    block_.reset();
  }
}

int TShellProgram::Finish(int status) {
  // A second call returns `status` unchanged and writes nothing.
  if (finished_) return status;
  finished_ = true;
  Release();
  settings_.no_confirmations = NoConfirmations();
  std::string error;
  // A write failure replaces the caller's status with kExitFailure.
  if (!WriteOptionSettings(settings_path_, settings_, error)) {
    ui_.ShowMessage(kFinishingErrorCaption, error);
    return kExitFailure;
  }
  return status;
}

}  // namespace quillon::shell

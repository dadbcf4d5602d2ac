#pragma once
// The console's program body from start to end, without the windows: the command line, the
// working folder, the link block shared with a server on this machine, the settings, the login
// loop, the start-up path and the shut-down. The program's main() supplies the windows through
// IShellUi and shows the main window between Login and Finish.
//
// Exit statuses: 0 after a normal run, a cancelled login or --help; 1 after a fatal start or
// finish error, a failed connection without the dialog, or a server program that did not start;
// 2 for a wrong command line.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drivers/driver_hooks.h"
#include "drivers/shared_block.h"
#include "shell/command_line.h"
#include "shell/login.h"
#include "shell/server_start.h"
#include "shell/settings.h"

namespace quillon::shell {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

inline constexpr char kStartingErrorCaption[] = "Configurator starting error";
inline constexpr char kFinishingErrorCaption[] = "Configurator finishing error";

class IShellUi : public ILoginUi {
 public:
  // A message box with a caption, shown modally.
  virtual void ShowMessage(const std::string& caption, const std::string& text) = 0;
  // Text for the terminal: the usage, a usage error, a note of the start-up path.
  virtual void PrintText(const std::string& text, bool error) = 0;
};

struct TShellEnvironment {
  // The folder of the program file, with a trailing "/".
  std::string program_folder;
  // Tellwin.ini; empty for SettingsFilePath().
  std::string settings_path;
  // The server program of the start-up path; empty for QuillonM in the program's folder.
  std::string server_program;
  // The value of an environment variable.
  std::function<std::optional<std::string>(const std::string& name)> getenv;
  // Known servers and the like for the certificate trust; empty for the console's own.
  TrustSettings trust;
  std::string link_block_name = kSharedBlockName;
  std::string link_mutex_name = kLinkMutexName;
  // The console's window handle as the link block holds it.
  uint32_t console_window = 0;
};

class TShellProgram {
 public:
  TShellProgram(IShellUi& ui, TShellEnvironment environment);
  // Finishes when Finish was not called, without its messages.
  ~TShellProgram();
  TShellProgram(const TShellProgram&) = delete;
  TShellProgram& operator=(const TShellProgram&) = delete;

  // Reads the settings and the command line, fixes the working folder, opens the link block and
  // installs the error reporter into the driver layer. The exit status to end with, or nothing
  // to go on to Login.
  std::optional<int> Start(const std::vector<std::string>& args);
  // The login loop. The exit status to end with (after Finish), or nothing once connected.
  std::optional<int> Login();
  // The start-up path after Login (StartupPath() true): starts the server program and reports
  // whether it started; the exit status (Finish still follows).
  int RunStartupPath();
  // Disconnects, writes the settings, clears the console's handle in the link block and closes
  // it. The exit status: `status`, or 1 after a finishing error.
  int Finish(int status = kExitOk);

  const TShellCommandLine& CommandLine() const { return line_; }
  TConsoleSettings& Settings() { return settings_; }
  const std::string& SettingsPath() const { return settings_path_; }
  const std::string& WorkingFolder() const { return folder_; }
  bool StartupPath() const { return line_.startup_path; }
  TRemoteDrivers& Drivers() { return connector_.Drivers(); }
  TLoginLoop& LoginLoop() { return login_; }
  TSharedBlock* LinkBlockOpened() { return block_.get(); }
  // What RunStartupPath did.
  const TServerStart& ServerStart() const { return server_start_; }

 private:
  void Release();

  IShellUi& ui_;
  TShellEnvironment environment_;
  std::string settings_path_;
  TConsoleSettings settings_;
  TShellCommandLine line_;
  std::string folder_;
  std::unique_ptr<TSharedBlock> block_;
  TDriversConnector connector_;
  TLoginLoop login_;
  TServerStart server_start_;
  std::optional<TScopedDriverHooks> hooks_;
  bool finished_ = false;
};

}  // namespace quillon::shell

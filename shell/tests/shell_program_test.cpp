// The program body from start to end: the working folder, the link block, the settings written
// back, the start-up path with the server program, and the exit status of every way to end.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <deque>

#include "editing/frames/confirmation.h"
#include "shell/config_tree.h"
#include "shell/shell_program.h"
#include "shell/tests/shell_fixture.h"

namespace quillon::shell {
namespace {

namespace fs = std::filesystem;
using quillon::testing::ReadFile;
using quillon::testing::WriteFile;

// Counts the dialogs and answers them from a script, cancelling once it is empty; Error Logs and
// messages share one list with their captions in front, so a test can search one text.
class RecordingUi : public IShellUi {
 public:
  std::deque<TLoginFields> answers;
  int dialogs = 0;
  std::vector<std::string> messages;
  std::string printed;

  TLoginFields RunDialog(const TLoginFields&) override {
    ++dialogs;
    TLoginFields answer;
    answer.mode = TConnectionMode::kCancelled;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    return answer;
  }
  void ShowErrorLog(const std::string& text) override { messages.push_back("Error Log: " + text); }
  bool AcceptNewServer(const std::string&, const std::string&) override { return false; }
  void ShowMessage(const std::string& caption, const std::string& text) override {
    messages.push_back(caption + ": " + text);
  }
  void PrintText(const std::string& text, bool) override { printed += text + "\n"; }
};

class ShellProgramTest : public ShellFixture {
 protected:
  // The no-confirmations setting Start hands to the pages lives outside the program object, so it
  // is reset after each test.
  void TearDown() override {
    SetNoConfirmations(false);
    ShellFixture::TearDown();
  }
  // Every path lies under the test's own temp folder; 4242 is the window the link block should
  // publish, as the exclusive test checks.
  TShellEnvironment Environment() {
    TShellEnvironment environment;
    environment.program_folder = temp_.Path() + "bin/";
    environment.settings_path = temp_.Path() + "appdata/Quillon/Tellwin.ini";
    environment.server_program = QUILLON_SERVER_PROGRAM;
    environment.console_window = 4242;
    return environment;
  }
  std::string SettingsText() { return ReadFile(temp_.Path() + "appdata/Quillon/Tellwin.ini"); }
  // Creates the folders first, since the temp folder starts without them.
  void WriteSettings(const std::string& text) {
    fs::create_directories(temp_.Path() + "appdata/Quillon");
    WriteFile(temp_.Path() + "appdata/Quillon/Tellwin.ini", text);
  }
  RecordingUi ui_;
};

// Start enters the named folder and passes NoConfirmations=1 to the pages; exclusive login needs
// no dialog; Finish writes the settings back, clears the window in the link block and disconnects
// the drivers.
TEST_F(ShellProgramTest, ExclusiveRunOnTheNamedFolderWritesTheSettingsBack) {
  const std::string folder = CopyOfOrigin("run");
  WriteSettings("[Options]\r\nNoConfirmations=1\r\n");
  TShellProgram program(ui_, Environment());
  ASSERT_EQ(program.Start({"-exclusive", "--folder", folder}), std::nullopt) << ui_.printed;
  // Both sides are compared in canonical form, so a link in the temp path does not make them
  // differ.
  EXPECT_EQ(fs::current_path(), fs::canonical(folder));
  EXPECT_EQ(program.WorkingFolder(), fs::canonical(folder).string());
  EXPECT_TRUE(NoConfirmations()) << "the setting reaches the pages";

  // Another holder of the link block sees the console's window until the end.
  TSharedBlock observer(DefaultWindowNotifier(), ServerLinkName(kSharedBlockName),
                        ServerLinkName(kLinkMutexName));
  EXPECT_EQ(observer.ConsoleWindow(), 4242u);

  ASSERT_EQ(program.Login(), std::nullopt) << program.LoginLoop().ErrorLogText();
  EXPECT_EQ(ui_.dialogs, 0);
  EXPECT_TRUE(program.LoginLoop().Exclusive());
  EXPECT_EQ(ReadDomainNames(program.Drivers()).size(), 3u);

  // Changed between login and finish, so the 0 read back below shows Finish writes the current
  // value, not the one read at start.
  SetNoConfirmations(false);  // the menu item
  EXPECT_EQ(program.Finish(), kExitOk);
  EXPECT_EQ(observer.ConsoleWindow(), 0u);
  EXPECT_EQ(program.Drivers().Count(), 0);
  platform::IniFile ini;
  ini.Parse(SettingsText());
  EXPECT_EQ(ini.ReadString("Options", "NoConfirmations"), "0");
  EXPECT_EQ(ini.ReadString("Options", "StartupMode"), "0");
  EXPECT_EQ(ini.ReadString("Options", "InterfaceLanguage"), "0");
  EXPECT_TRUE(ui_.messages.empty());
}

// Each case runs up to its stage, and the status from that stage must equal the case's; its text
// must appear in what was printed or shown.
TEST_F(ShellProgramTest, EveryWayToEndGivesItsExitStatus) {
  fs::create_directories(temp_.Path() + "not-a-server");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // Where it ends: at the start, at the login, or at the finish (with a finish error).
    enum { kStart, kLogin, kFinish } stage;
    int status;
    const char* shown;
    std::string settings_path = {};
    // The run-time folder of the link block's mutex is a file.
    bool no_runtime_folder = false;
  };
  const Case cases[] = {
      {"help", {"--help"}, Case::kStart, kExitOk, "Usage: tellwin"},
      {"wrong option", {"-local", "--size", "big"}, Case::kStart, kExitUsage, "--size takes"},
      {"missing folder",
       {"-exclusive", "--folder", temp_.Path() + "nowhere"},
       Case::kStart,
       kExitFailure,
       "Configurator starting error: The folder"},
      {"no link block",
       {"-exclusive", "--folder", temp_.Path() + "not-a-server"},
       Case::kStart,
       kExitFailure,
       "Configurator starting error: Can't create file mapping",
       {},
       true},
      {"screenshot without a connection",
       {"-exclusive", "--folder", temp_.Path() + "not-a-server", "--screenshot", "x.png"},
       Case::kLogin,
       kExitFailure,
       "is not a server folder"},
      {"cancelled login", {"--folder", temp_.Path() + "not-a-server"}, Case::kLogin, kExitOk, ""},
      {"settings cannot be written",
       {"-exclusive", "--folder", CopyOfOrigin("finish")},
       Case::kFinish,
       kExitFailure,
       "Configurator finishing error: Can't create the folder",
       temp_.Path() + "settings-file/Tellwin.ini"},
  };
  // This file serves both as a folder the settings cannot be written into and as a run-time folder
  // that is a file.
  WriteFile(temp_.Path() + "settings-file", "a file where a folder should be");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingUi ui;
    TShellEnvironment environment = Environment();
    if (!c.settings_path.empty()) environment.settings_path = c.settings_path;
    std::optional<quillon::testing::ScopedEnv> runtime;
    // Only this case changes the run-time folder; the optional restores it when the iteration
    // ends.
    if (c.no_runtime_folder) runtime.emplace("QUILLON_RUNTIME_DIR", temp_.Path() + "settings-file");
    TShellProgram program(ui, environment);
    std::optional<int> status = program.Start(c.args);
    // A status from Start means the program ended there; later stages need Start, and for the
    // finish case also Login, to return none.
    if (c.stage != Case::kStart) {
      ASSERT_EQ(status, std::nullopt) << ui.printed;
      status = program.Login();
      if (c.stage == Case::kFinish) {
        ASSERT_EQ(status, std::nullopt) << program.LoginLoop().ErrorLogText();
        status = program.Finish();
      }
    }
    EXPECT_EQ(status, c.status);
    std::string shown = ui.printed;
    // Printed text and messages are joined for one search; the cancelled login's empty text
    // matches at once.
    for (const std::string& message : ui.messages) shown += message + "\n";
    EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
  }
}

TEST_F(ShellProgramTest, StartupPathStartsTheServerProgramAndClearsTheRequest) {
  const std::string folder = CopyOfOrigin("startup");
  // The settings ask for the start-up path while the command line says "-local", so the request
  // must win.
  WriteSettings("[Options]\r\nStartupMode=1\r\n");
  TShellProgram program(ui_, Environment());
  // The request of the settings file wins over the command line's mode.
  ASSERT_EQ(program.Start({"-local", "--folder", folder}), std::nullopt);
  ASSERT_TRUE(program.StartupPath());
  ASSERT_EQ(program.Login(), std::nullopt) << program.LoginLoop().ErrorLogText();
  EXPECT_TRUE(program.LoginLoop().Exclusive());
  // The server program is started on the folder and its process number is printed.
  EXPECT_EQ(program.RunStartupPath(), kExitOk) << ui_.printed;
  const pid_t pid = program.ServerStart().pid;
  ASSERT_GT(pid, 0);
  EXPECT_NE(ui_.printed.find("has started (process " + std::to_string(pid) + ")"),
            std::string::npos)
      << ui_.printed;
  // It serves its folder: the parameters for local consoles are there.
  EXPECT_TRUE(quillon::testing::Exists(folder + "/SrvConnParams"));
  // The server is a separate process that outlives the console; it is stopped and reaped here so
  // the test leaves no child, and it must exit with status 0 on SIGTERM.
  EXPECT_EQ(program.Finish(), kExitOk);
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  platform::IniFile ini;
  ini.Parse(SettingsText());
  // The request is cleared in the settings written back, so the next run does not start the server
  // again.
  EXPECT_EQ(ini.ReadString("Options", "StartupMode"), "0");
}

TEST_F(ShellProgramTest, AServerProgramThatDoesNotStartFailsTheStartupPath) {
  const std::string folder = CopyOfOrigin("no-start");
  struct Case {
    std::string program;
    const char* message;
  };
  const Case cases[] = {
      {temp_.Path() + "missing/QuillonM", "Can't start the server program"},
      {"/bin/false", "ended at once with exit status 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    RecordingUi ui;
    TShellEnvironment environment = Environment();
    environment.server_program = c.program;
    TShellProgram program(ui, environment);
    ASSERT_EQ(program.Start({"-startup", "--folder", folder}), std::nullopt);
    ASSERT_EQ(program.Login(), std::nullopt);
    EXPECT_EQ(program.RunStartupPath(), kExitFailure);
    ASSERT_EQ(ui.messages.size(), 1u);
    // rfind at position 0 checks that the message begins with the caption.
    EXPECT_EQ(ui.messages[0].rfind("Configurator starting error: ", 0), 0u) << ui.messages[0];
    EXPECT_NE(ui.messages[0].find(c.message), std::string::npos) << ui.messages[0];
    // Finish returns the failing status it is given.
    EXPECT_EQ(program.Finish(kExitFailure), kExitFailure);
  }
}

}  // namespace
}  // namespace quillon::shell

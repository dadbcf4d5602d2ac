// The program body of tellwin: reads its settings and command line, connects in the mode the
// command line or the login dialog chooses, and shows the configuration tree; or takes a
// screenshot of one page (or of the rules tester) and ends; or runs the start-up path.
#include <unistd.h>

#include <QApplication>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "editing/frames_qt/message_box_confirmations.h"
#include "pages/access/rules_tester_window.h"
#include "pages/factory/page_factory.h"
#include "platform/folders.h"
#include "shell/config_tree.h"
#include "shell/shell_program.h"
#include "shell_qt/program/tellwin_program.h"
#include "shell_qt/qt_shell_ui.h"
#include "shell_qt/shell_window.h"

namespace quillon::shell {

namespace {

bool FileExists(const std::string& path) {
  return ::access(path.c_str(), X_OK) == 0;
}

// The server program: beside this program (an installed layout), else where the build put it.
std::string ServerProgram() {
  const std::string beside = platform::ProgramFolder() + kServerProgramName;
#ifdef QUILLON_SERVER_PROGRAM
  if (!FileExists(beside) && FileExists(QUILLON_SERVER_PROGRAM)) return QUILLON_SERVER_PROGRAM;
#endif
  return beside;
}

// Renders a window into a PNG file. False when the file cannot be written.
bool SaveScreenshot(QWidget& window, const std::string& file) {
  QApplication::processEvents();
  return window.grab().save(QString::fromLocal8Bit(file), "PNG");
}

// The rules tester over the window with IP,HOST,MAIL FROM,RCPT TO entered and tested, its
// details shown; returns once the results are in.
pages::TRulesTesterWindow* OpenTesterWith(pages::TPageContext& context, TShellWindow& window,
                                          const std::string& values) {
  pages::TRulesTesterWindow* tester = pages::OpenRulesTester(context, &window);
  const QStringList parts = QString::fromLocal8Bit(values).split(',');
  QLineEdit* edits[] = {tester->IpEdit(), tester->HostEdit(), tester->MailFromEdit(),
                        tester->RcptToEdit()};
  for (int n = 0; n < 4 && n < parts.size(); ++n) edits[n]->setText(parts[n]);
  tester->DetailsButton()->setChecked(true);
  tester->RunTest();
  while (tester->Running()) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return tester;
}

void KeepWindowState(TShellProgram& program, const TShellWindow& window) {
  TConsoleSettings& settings = program.Settings();
  settings.window_maximized = window.isMaximized();
  if (!settings.window_maximized) {
    settings.window_width = window.width();
    settings.window_height = window.height();
  }
  std::string error;
  if (!WriteWindowSettings(program.SettingsPath(), settings, error))
    std::fprintf(stderr, "tellwin: %s\n", error.c_str());
}

int RunWindow(TShellProgram& program, TQtShellUi& ui, const TWindowShown& shown) {
  const TShellCommandLine& line = program.CommandLine();
  TConfigTree tree(ReadDomainNames(program.Drivers()));
  // What the pages remember (the heights of details panels); outlives the window's pages.
  TIniPageSettings page_settings(program.SettingsPath());
  TScopedPageSettings page_settings_installed(&page_settings);
  TShellWindow window(tree, [&ui, &program] {
    program.LoginLoop().TakePendingErrors();
    ui.ErrorLogWindow().SetText(QString::fromLocal8Bit(program.LoginLoop().ErrorLogText()));
    ui.ErrorLogWindow().exec();
  });
  pages::TPageContext context{
      program.Drivers(), program.LoginLoop().Mode(),
      program.LoginLoop().LocalOrExclusive() ? program.WorkingFolder() : std::string()};
  window.SetPageFactory([&context](const TConfigNode& node, QWidget* parent) {
    return pages::MakeNodePage(node, context, parent);
  });
  window.SetDrivers(&program.Drivers());
  window.SetInterfaceLanguage(program.Settings().interface_language, [&program](int language) {
    program.Settings().interface_language = language;
  });
  window.SetRulesTester([&context, &window] { pages::OpenRulesTester(context, &window); });
  // The pages' questions and messages in message boxes over the window.
  TMessageBoxConfirmations confirmations(&window);
  TScopedConfirmations installed(&confirmations);
  const TConsoleSettings& settings = program.Settings();
  if (settings.window_width > 0 && settings.window_height > 0)
    window.resize(settings.window_width, settings.window_height);
  if (line.width > 0) window.resize(line.width, line.height);

  if (!line.page.empty()) {
    const TConfigNode* node = tree.Find(line.page);
    if (node == nullptr) {
      std::fprintf(stderr, "tellwin: the tree has no node '%s'\n", line.page.c_str());
      return kExitFailure;
    }
    window.SelectNode(node);
  }
  pages::TRulesTesterWindow* tester = nullptr;
  if (!line.test_rules.empty()) tester = OpenTesterWith(context, window, line.test_rules);
  if (!line.screenshot.empty()) {
    window.show();
    QWidget& shown = tester != nullptr ? static_cast<QWidget&>(*tester) : window;
    if (!SaveScreenshot(shown, line.screenshot)) {
      std::fprintf(stderr, "tellwin: can't write %s\n", line.screenshot.c_str());
      return kExitFailure;
    }
    return kExitOk;
  }
  if (settings.window_maximized) {
    window.showMaximized();
  } else {
    window.show();
  }
  if (shown) shown(window);
  const int status = QApplication::exec();
  KeepWindowState(program, window);
  return status == 0 ? kExitOk : kExitFailure;
}

}  // namespace

int RunTellwin(int argc, char** argv, const TWindowShown& shown) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The usage needs no display.
  if (ParseShellCommandLine(args, false).help) {
    std::fputs(ShellUsageText().c_str(), stdout);
    return kExitOk;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName("Tellwin");
  QApplication::setOrganizationName("Quillon");
  // The installed desktop entry and icon (shell_qt/desktop/).
  QGuiApplication::setDesktopFileName("tellwin");
  QApplication::setWindowIcon(QIcon::fromTheme("tellwin"));

  TQtShellUi ui;
  TShellEnvironment environment;
  environment.program_folder = platform::ProgramFolder();
  environment.server_program = ServerProgram();
  environment.getenv = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
  environment.console_window = static_cast<uint32_t>(::getpid());
  TShellProgram program(ui, environment);
  ui.SetBatch(ParseShellCommandLine(args, false).screenshot.size() > 0);

  if (std::optional<int> status = program.Start(args)) return *status;
  if (std::optional<int> status = program.Login()) return program.Finish(*status);
  if (program.StartupPath()) return program.Finish(program.RunStartupPath());
  return program.Finish(RunWindow(program, ui, shown));
}

}  // namespace quillon::shell

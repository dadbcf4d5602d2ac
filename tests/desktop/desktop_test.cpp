// tellwin end to end on a display: the stand-in server runs on a demo folder, the real program
// body connects in local-computer mode, Qt Test adds a group through the groups page and quits,
// and tellwinctl, in exclusive mode once the server has stopped, finds the group.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "shell_qt/program/tellwin_program.h"
#include "shell_qt/shell_window.h"
#include "standins/demo_server/demo_server.h"
#include "standins/server/server_process.h"
#include "testsupport/child_process.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_folder.h"

namespace quillon::shell {
namespace {

// A record added through one page of the window, and how tellwinctl lists it.
struct TAddedRecord {
  const char* node;
  // The page's fields by their names, with the text typed into each.
  std::vector<std::pair<const char*, const char*>> fields;
  const char* kind;
  const char* listed;
};

const TAddedRecord kRecord = {"Groups",
                              {{"edName", "desk-team"}, {"edComment", "Added in the window"}},
                              "groups",
                              "desk-team"};

// The steps in the window; each check failing ends the run, so that nothing waits for input.
void AddThroughWindow(TShellWindow& window, const TAddedRecord& record, std::string& outcome) {
  const TConfigNode* node = window.ConfigTree().Find(record.node);
  if (node == nullptr || !window.SelectNode(node)) {
    outcome = std::string("can't open ") + record.node;
    return;
  }
  // A click on the page toolbar's Add.
  QWidget* add = nullptr;
  for (QToolBar* toolbar : window.Page()->findChildren<QToolBar*>()) {
    for (QAction* action : toolbar->actions())
      if (action->text() == "Add") add = toolbar->widgetForAction(action);
  }
  if (add == nullptr) {
    outcome = "no Add on the page's toolbar";
    return;
  }
  QTest::mouseClick(add, Qt::LeftButton);
  for (const auto& [name, text] : record.fields) {
    auto* edit = window.Page()->findChild<QLineEdit*>(name);
    if (edit == nullptr || !QTest::qWaitFor([edit] { return edit->isVisible(); }, 5000)) {
      outcome = std::string("no field ") + name;
      return;
    }
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }
  QPushButton* save = nullptr;
  for (QPushButton* button : window.findChildren<QPushButton*>())
    if (button->text() == "&Save") save = button;
  if (save == nullptr) {
    outcome = "no Save button";
    return;
  }
  QTest::mouseClick(save, Qt::LeftButton);
  if (window.Frame()->IsModified()) {
    outcome = "the page is still modified after Save";
    return;
  }
  outcome = "added";
}

TEST(TellwinDesktop, AGroupAddedInTheWindowIsInTheStores) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display: run under xvfb-run";
  std::signal(SIGPIPE, SIG_IGN);
  testing::TempFolder temp("tellwin-desktop");
  testing::ScopedEnv runtime("QUILLON_RUNTIME_DIR", temp.Path() + "run");
  testing::ScopedEnv appdata("QUILLON_APPDATA", temp.Path() + "appdata");
  demo::DemoOptions options;
  options.folder = temp.Path() + "server";
  options.driver_library = QUILLON_SQL_DRIVER_LIBRARY;
  demo::CreateDemoServer(options);
  // Any free port.
  platform::IniFile ini;
  ini.Load(options.folder + "/Server.ini");
  ini.WriteString("Control", "Port", "0");
  ASSERT_TRUE(ini.Save(options.folder + "/Server.ini"));

  auto server = std::make_unique<server::TServerProcess>(QUILLON_SERVER_PROGRAM, options.folder,
                                                         std::vector<std::string>{"--quiet"});
  ASSERT_TRUE(server->WaitReady()) << server->Output();

  std::string outcome = "the window was not shown";
  std::vector<std::string> args = {"tellwin", "-local", "--folder", options.folder};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int status =
      RunTellwin(static_cast<int>(args.size()), argv.data(), [&outcome](TShellWindow& window) {
        QTimer::singleShot(0, &window, [&outcome, &window] {
          AddThroughWindow(window, kRecord, outcome);
          // Quit as the administrator does, through File > Exit.
          window.MenuAction("&File", "E&xit")->trigger();
        });
        // Should anything wait for an answer, the run still ends.
        QTimer::singleShot(120000, [] { QApplication::exit(3); });
      });
  EXPECT_EQ(outcome, "added");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(server->Stop(), 0) << server->Output();

  const std::string log = temp.Path() + "tellwinctl.log";
  EXPECT_EQ(testing::RunProgram(
                {QUILLON_TELLWINCTL, "-exclusive", options.folder, "list", kRecord.kind}, log),
            0);
  const std::string listing = testing::ReadFile(log);
  EXPECT_NE(listing.find(kRecord.listed), std::string::npos) << listing;
}

}  // namespace
}  // namespace quillon::shell

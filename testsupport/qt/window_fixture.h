#pragma once
// Helpers of the window tests: the application object, a demo server folder with the run-time
// and application data folders of the test, and answers to the modal windows the code under
// test opens, given in the order they appear. A test program using the fixture defines
// QUILLON_SQL_DRIVER_LIBRARY (the stand-in driver library) and links quillon_demo_server.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "standins/demo_server/demo_server.h"
#include "testsupport/qt/qt_application.h"
#include "testsupport/scoped_env.h"
#include "testsupport/temp_folder.h"

namespace quillon::testing {

class DemoFolderFixture : public ::testing::Test {
 protected:
  // Before the members of a test, which may be widgets.
  DemoFolderFixture() { EnsureApplication(); }

  void SetUp() override {
    demo::DemoOptions options;
    options.folder = temp_.Path() + "server";
    options.driver_library = QUILLON_SQL_DRIVER_LIBRARY;
    demo::CreateDemoServer(options);
    server_folder_ = options.folder;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }

  TempFolder temp_;
  ScopedEnv runtime_{"QUILLON_RUNTIME_DIR", temp_.Path() + "run"};
  ScopedEnv appdata_{"QUILLON_APPDATA", temp_.Path() + "appdata"};
  std::filesystem::path previous_ = std::filesystem::current_path();
  std::string server_folder_;
};

// Answers modal windows in turn: each step runs once on the next modal window that is shown
// (a window is handled once each time it is shown).
class ModalScript {
 public:
  using Step = std::function<void(QWidget& modal)>;

  explicit ModalScript(std::deque<Step> steps) : steps_(std::move(steps)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(10);
  }
  bool Done() const { return steps_.empty(); }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) {
      handled_ = nullptr;
      return;
    }
    if (modal == handled_ || steps_.empty()) return;
    handled_ = modal;
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step(*modal);
  }

  std::deque<Step> steps_;
  QTimer timer_;
  QWidget* handled_ = nullptr;
};

}  // namespace quillon::testing

#pragma once
// What the tests of the job pages share: a demo server folder opened in exclusive mode, the
// scripted confirmation service, and a page made for one node of the tree, shown and handed its
// set.

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "editing/frames/confirmation.h"
#include "pages/jobs/jobs_pages.h"
#include "testsupport/qt/window_fixture.h"
#include "testsupport/scoped_env.h"
#include "testsupport/scripted_confirmations.h"

namespace quillon::pages::testing {

// The machine's time zone for a scope (POSIX "UTC-2" is two hours east of UTC).
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) : env_("TZ", zone) { tzset(); }

 private:
  // Destroyed after env_ has put the variable back, so that the library reads it again.
  struct Reread {
    ~Reread() { tzset(); }
  } reread_;
  quillon::testing::ScopedEnv env_;
};

class JobsPageFixture : public quillon::testing::DemoFolderFixture {
 protected:
  void SetUp() override {
    DemoFolderFixture::SetUp();
    std::filesystem::current_path(server_folder_);
    ASSERT_TRUE(OpenServerFolder(drivers_));
    context_ = std::make_unique<TPageContext>(
        TPageContext{drivers_, shell::TConnectionMode::kExclusive, server_folder_});
  }
  void TearDown() override {
    CloseShownPage();
    drivers_.Disconnect();
    DemoFolderFixture::TearDown();
  }

  // The page of the node with the path (under "Misc"), shown in a window and handed its set.
  template <class Page>
  Page& Show(shell::TPageKind kind) {
    CloseShownPage();
    shell::TConfigNode node("node", kind, nullptr);
    made_ = MakeJobsPage(node, *context_, &window_);
    auto* page = dynamic_cast<Page*>(made_.frame);
    EXPECT_NE(page, nullptr);
    window_.resize(900, 700);
    page->resize(900, 700);
    window_.show();
    page->show();
    page->SetObject(made_.object.get());
    return *page;
  }
  // Makes the window active, so that focus moves can be seen.
  bool ShowActive() {
    window_.show();
    window_.activateWindow();
    QApplication::setActiveWindow(&window_);
    return QTest::qWaitForWindowActive(&window_);
  }
  void CloseShownPage() {
    delete dynamic_cast<QWidget*>(made_.frame);
    made_ = TMadePage();
  }

  TDrivers drivers_;
  std::unique_ptr<TPageContext> context_;
  quillon::testing::ScriptedConfirmations confirmations_;
  QWidget window_;
  TMadePage made_;
};

}  // namespace quillon::pages::testing

// Running jobs from the job pages: refused in exclusive mode with nothing sent; in local mode
// against a running stand-in server, which logs the job numbers it was asked to run
// ("Would run ... jobs N, M" in Logs/Control.LOG), read back here.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "control/remote_connect.h"
#include "model/registry_sets.h"
#include "pages/jobs/etrn_atrn_page.h"
#include "pages/jobs/remote_pop_page.h"
#include "pages/jobs/tests/jobs_fixture.h"
#include "standins/server/server_process.h"
#include "testsupport/scripted_confirmations.h"
#include "testsupport/temp_folder.h"

namespace quillon::pages {
namespace {

using testing::JobsPageFixture;

// Four run attempts are made: RunSelected, RunAll and the run-now button on the ETRN/ATRN page,
// then the run action on the POP page. Each one is refused with kNotInExclusiveMode, hence four
// equal entries.
TEST_F(JobsPageFixture, RunningJobsIsRefusedInExclusiveMode) {
  auto& etrn = Show<TEtrnAtrnPage>(shell::TPageKind::kEtrnAtrn);
  EXPECT_FALSE(etrn.RunSelected());
  EXPECT_FALSE(etrn.RunAll());
  etrn.Panel().run_now_button->click();
  auto& pop = Show<TRemotePopPage>(shell::TPageKind::kRemotePop);
  pop.RunSelectedAction()->trigger();
  EXPECT_EQ(confirmations_.told, std::vector<std::string>(4, kNotInExclusiveMode));
  // Refused before the page is asked whether it may be left.
  EXPECT_TRUE(confirmations_.asked.empty());
}

class RunJobsOnServerTest : public quillon::testing::DemoFolderFixture {
 protected:
  void SetUp() override {
    DemoFolderFixture::SetUp();
    // The server must be ready before ConnectRemote, and its output is attached to the failure
    // message if it never becomes ready.
    server_ = std::make_unique<server::TServerProcess>(QUILLON_SERVER_PROGRAM, server_folder_,
                                                       std::vector<std::string>{"--quiet"});
    ASSERT_TRUE(server_->WaitReady()) << server_->Output();
    std::filesystem::current_path(server_folder_);
    ASSERT_TRUE(drivers_.ConnectRemote(true, "", "", "", 0));
    context_ = std::make_unique<TPageContext>(
        TPageContext{drivers_, shell::TConnectionMode::kLocal, server_folder_});
  }
  // The page is deleted before the drivers disconnect. The server is stopped only if a test has
  // not already stopped and reset it, as AJobPasswordReachesNoLog does.
  void TearDown() override {
    Close();
    drivers_.Disconnect();
    if (server_) EXPECT_EQ(server_->Stop(), 0) << server_->Output();
    DemoFolderFixture::TearDown();
  }

  // Unlike the exclusive-mode fixture, the page is neither resized nor shown, since these tests
  // check no focus.
  template <class Page>
  Page& Show(shell::TPageKind kind) {
    Close();
    shell::TConfigNode node("node", kind, nullptr);
    made_ = MakeJobsPage(node, *context_, &window_);
    auto* page = dynamic_cast<Page*>(made_.frame);
    EXPECT_NE(page, nullptr);
    page->SetObject(made_.object.get());
    return *page;
  }
  // Resetting made_ leaves a null frame, so a second Close deletes nothing.
  void Close() {
    delete dynamic_cast<QWidget*>(made_.frame);
    made_ = TMadePage();
  }

  // The lines of the server's control log that tell a run.
  std::vector<std::string> RunLines() const {
    // Each call rereads the whole log. A line is cut from "Would run " up to " for '", so only
    // text such as "Would run remote POP jobs 1, 2" is compared.
    std::ifstream file(server_folder_ + "/Logs/Control.LOG", std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line)) {
      const size_t at = line.find("Would run ");
      if (at != std::string::npos) lines.push_back(line.substr(at, line.find(" for '") - at));
    }
    return lines;
  }
  bool Logged(const std::vector<std::string>& lines) const {
    // Polls for up to five seconds until the full list matches exactly, so a missing or an extra
    // run line both fail.
    return QTest::qWaitFor([&] { return RunLines() == lines; }, 5000);
  }

  std::unique_ptr<server::TServerProcess> server_;
  TRemoteDrivers drivers_;
  std::unique_ptr<TPageContext> context_;
  quillon::testing::ScriptedConfirmations confirmations_;
  QWidget window_;
  TMadePage made_;
};

TEST_F(RunJobsOnServerTest, TheServerGetsTheNumbersOfTheChosenJobs) {
  auto& pop = Show<TRemotePopPage>(shell::TPageKind::kRemotePop);
  ASSERT_EQ(pop.Grid().RowCount(), 2);
  // Selecting row 0 and shift-moving to row 1 selects both jobs, which the server logs as "jobs 1,
  // 2".
  pop.Grid().SelectRow(0);
  pop.Grid().MoveTo(1, kShift);
  pop.RunSelectedAction()->trigger();
  EXPECT_TRUE(Logged({"Would run remote POP jobs 1, 2"}));
  // Focusing row 1 alone loads it into the panel, so the run-now button runs only job 2.
  pop.Grid().SelectRow(1);
  pop.Grid().NotifyItemFocus();
  pop.Panel().run_now_button->click();
  EXPECT_TRUE(Logged({"Would run remote POP jobs 1, 2", "Would run remote POP jobs 2"}));
  pop.RunAllAction()->trigger();
  EXPECT_TRUE(Logged({"Would run remote POP jobs 1, 2", "Would run remote POP jobs 2",
                      "Would run all remote POP jobs"}));

  auto& etrn = Show<TEtrnAtrnPage>(shell::TPageKind::kEtrnAtrn);
  // Selecting by host picks ETRN/ATRN job 2, which RunSelected sends.
  ASSERT_TRUE(etrn.Grid().FindRow(kEtrnHost, "odmr.provider.example"));
  EXPECT_TRUE(etrn.RunSelected());
  EXPECT_TRUE(Logged({"Would run remote POP jobs 1, 2", "Would run remote POP jobs 2",
                      "Would run all remote POP jobs", "Would run ETRN/ATRN jobs 2"}));
  // Each of the four accepted runs told kTasksRun once. None asked a question, since nothing was
  // changed.
  EXPECT_EQ(confirmations_.told, std::vector<std::string>(4, kTasksRun));
  EXPECT_TRUE(confirmations_.asked.empty());

  // The server's refusal is told with its text.
  confirmations_.told.clear();
  // Job 99 is refused by the server, and its text follows kTasksRunFailed after a newline.
  EXPECT_FALSE(etrn.RunOne(99));
  EXPECT_EQ(confirmations_.told,
            std::vector<std::string>{std::string(kTasksRunFailed) + "\nUnknown ETRN/ATRN job: 99"});
}

TEST_F(RunJobsOnServerTest, AChangedPageIsSavedBeforeItsJobsRun) {
  auto& etrn = Show<TEtrnAtrnPage>(shell::TPageKind::kEtrnAtrn);
  // Adding a job and typing a host leaves the page modified, so running must first ask to save.
  etrn.Execute(TPageAction::Add);
  etrn.Panel().host_edit->setText(QStringLiteral("new.example"));
  // Cancel: nothing is saved and nothing runs.
  confirmations_.answers = {TAnswer::Cancel};
  // After Cancel, RunAll returns false, and the save question is the only exchange.
  EXPECT_FALSE(etrn.RunAll());
  EXPECT_EQ(confirmations_.asked, std::vector<std::string>{std::string(kSaveChangesQuestion)});
  EXPECT_TRUE(confirmations_.told.empty());

  // Yes: the new job is stored first, so the server runs what the page shows.
  confirmations_.answers = {TAnswer::Yes};
  // With Yes, the new job is stored before the run. The page is no longer modified, and the job is
  // found as number 3.
  EXPECT_TRUE(etrn.RunAll());
  EXPECT_FALSE(etrn.IsModified());
  EXPECT_TRUE(Logged({"Would run all ETRN/ATRN jobs"}));
  TRefHolder<TEtrnAtrns> jobs(OpenEtrnAtrns(drivers_));
  ASSERT_TRUE(jobs);
  TRefHolder<TEtrnAtrn> stored(jobs->Find(3));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Host(), "new.example");
}

TEST_F(RunJobsOnServerTest, AJobPasswordReachesNoLog) {
  constexpr char kPassword[] = "Zebra-9-Secret";
  auto& pop = Show<TRemotePopPage>(shell::TPageKind::kRemotePop);
  // Loads the focused row into the panel, so the typed password belongs to that job.
  pop.Grid().NotifyItemFocus();
  pop.Panel().password_edit->setText(QString::fromLatin1(kPassword));
  ASSERT_TRUE(pop.Apply());
  pop.RunAllAction()->trigger();
  ASSERT_TRUE(Logged({"Would run all remote POP jobs"}));
  {
    TRefHolder<TRemotePops> jobs(OpenRemotePops(drivers_));
    TRefHolder<TRemotePop> job(jobs->Find(RowNumber(*pop.Grid().Selected())));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->Password(), kPassword);
  }
  // Page, connection and server are closed first, so every log the server writes exists before the
  // scan. Resetting server_ makes TearDown skip stopping it again.
  Close();
  drivers_.Disconnect();
  EXPECT_EQ(server_->Stop(), 0);
  server_.reset();
  // Every regular file under Logs, at any depth, must lack the password text.
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(server_folder_ + "/Logs")) {
    SCOPED_TRACE(entry.path().string());
    if (entry.is_regular_file())
      EXPECT_EQ(quillon::testing::ReadFile(entry.path().string()).find(kPassword),
                std::string::npos);
  }
}

}  // namespace
}  // namespace quillon::pages

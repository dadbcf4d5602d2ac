// The ETRN/ATRN page over a demo folder: the validation of authenticating jobs, the flag word and
// the password kept across a save, the schedules a job uses, and a change made to several rows
// through the grid; everything read back through the store.
#include "pages/jobs/etrn_atrn_page.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

#include "model/registry_sets.h"
#include "pages/jobs/password_field.h"
#include "pages/jobs/tests/jobs_fixture.h"

namespace quillon::pages {
namespace {

using testing::JobsPageFixture;

// Each test opens the ETRN/ATRN page over the fixture's demo folder of two jobs.
class EtrnAtrnPageTest : public JobsPageFixture {
 protected:
  TEtrnAtrnPage& Page() { return Show<TEtrnAtrnPage>(shell::TPageKind::kEtrnAtrn); }

  // Shows the job with the host in the details.
  static void Select(TEtrnAtrnPage& page, const char* host) {
    ASSERT_TRUE(page.Grid().FindRow(kEtrnHost, host));
    page.Grid().NotifyItemFocus();
    ASSERT_EQ(page.Panel().host_edit->text(), QString::fromLatin1(host));
  }

  // Opens the set afresh, so the test reads what was saved rather than the page's rows; it is null
  // when the set or the job is missing.
  TRefHolder<TEtrnAtrn> Stored(int32_t number) {
    TRefHolder<TEtrnAtrns> jobs(OpenEtrnAtrns(drivers_));
    return TRefHolder<TEtrnAtrn>(jobs ? jobs->Find(number) : nullptr);
  }
};

TEST_F(EtrnAtrnPageTest, OnlyAnAuthenticatingJobNeedsUserAndPassword) {
  TEtrnAtrnPage& page = Page();
  ASSERT_TRUE(ShowActive());
  TEtrnAtrnDetailsEdFrame& panel = page.Panel();
  // One Validate run: the authentication choice, the typed user and password, the message
  // expected, and which edit should get the focus.
  struct Case {
    bool auth;
    const char* user;
    const char* password;
    const char* told;  // nullptr: valid
    bool focus_user;
  } cases[] = {
      {true, "", "secret", "Username must be specified", true},
      // The user name is checked first.
      {true, "", "", "Username must be specified", true},
      {true, "someone", "", "Password must be specified", false},
      {true, "someone", kPasswordPlaceholder, nullptr, false},
      {false, "", "", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.user) + "/" + c.password);
    // Every case starts from the same stored job and switches to the second tab, so a failure can
    // be seen moving back to tab 0; Revert at the end drops the case's edits.
    Select(page, "odmr.provider.example");
    panel.tabs->setCurrentIndex(1);
    panel.auth_box->setChecked(c.auth);
    panel.user_edit->setText(QString::fromLatin1(c.user));
    panel.password_edit->setText(QString::fromLatin1(c.password));
    confirmations_.told.clear();
    EXPECT_EQ(panel.Validate(true), c.told == nullptr);
    if (c.told != nullptr) {
      EXPECT_EQ(confirmations_.told, std::vector<std::string>{c.told});
      EXPECT_EQ(panel.tabs->currentIndex(), 0);
      QLineEdit* focus = c.focus_user ? panel.user_edit : panel.password_edit;
      // The focus may arrive only once events are processed, so the test waits for it for up to a
      // second.
      EXPECT_TRUE(QTest::qWaitFor([&] { return focus->hasFocus(); }, 1000));
    } else {
      EXPECT_TRUE(confirmations_.told.empty());
    }
    page.Revert();
  }
  // Nothing changed: nothing to check.
  Select(page, "relay.example.net");
  panel.SetModified(false);
  EXPECT_TRUE(panel.Validate(false));
}

TEST_F(EtrnAtrnPageTest, ASavedJobKeepsItsOtherFlagsAndItsPasswordUntilOneIsTyped) {
  {
    // A flag bit this page does not know.
    TRefHolder<TEtrnAtrns> jobs(OpenEtrnAtrns(drivers_));
    ASSERT_TRUE(jobs);
    // Writes job 2's flags straight into the store before the page loads it.
    const std::vector<uint8_t> change = TBlockBuilder().Int(TEtrnAtrn::kFlags, 3 | 32).Build();
    ASSERT_TRUE(jobs->Update(change.data(), 2));
  }
  TEtrnAtrnPage& page = Page();
  Select(page, "odmr.provider.example");
  TEtrnAtrnDetailsEdFrame& panel = page.Panel();
  // A stored password is never shown.
  EXPECT_EQ(panel.password_edit->text(), QString::fromLatin1(kPasswordPlaceholder));
  EXPECT_EQ(panel.password_edit->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(panel.atrn_button->isChecked());
  EXPECT_EQ(panel.auth_combo->currentIndex(), 2);

  // After ETRN and a save, the stored 3 | 32 becomes 2 | 32: the page changes only the bits it
  // knows and keeps 32.
  panel.etrn_button->click();
  panel.host_edit->setText(QStringLiteral("mail.example.net"));
  panel.parameters_edit->setText(QStringLiteral("example.org example.net"));
  ASSERT_TRUE(page.Apply());
  TRefHolder<TEtrnAtrn> job = Stored(2);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->Flags(), 2 | 32);
  EXPECT_EQ(job->Host(), "mail.example.net");
  EXPECT_EQ(job->Parameters(), "example.org example.net");
  // User and password are unchanged, because the password edit still holds the placeholder.
  EXPECT_EQ(job->UserName(), "example-org");
  EXPECT_EQ(job->Password(), "password");
  EXPECT_EQ(job->Schedules(), std::vector<int32_t>{2});

  Select(page, "mail.example.net");
  // Typing a real password replaces the stored one at the next save.
  panel.password_edit->setText(QStringLiteral("n3w-Secret"));
  panel.auth_combo->setCurrentIndex(1);
  ASSERT_TRUE(page.Apply());
  job = Stored(2);
  EXPECT_EQ(job->Password(), "n3w-Secret");
  EXPECT_EQ(job->AuthMethod(), 1);
  // The grid keeps only the stored form.
  ASSERT_TRUE(page.Grid().FindRow(kEtrnHost, "mail.example.net"));
  // The grid row holds the record's stored form of the password, not the typed text.
  EXPECT_EQ(page.Grid().Selected()->GetStr(kEtrnPassword), job->GetStr(TEtrnAtrn::kPassword));
  EXPECT_EQ(page.Grid().Selected()->GetStr(kEtrnAuthMethod), "Digest MD5");
}

TEST_F(EtrnAtrnPageTest, ANewJobIsStoredWithTheSchedulesChosenForIt) {
  TEtrnAtrnPage& page = Page();
  // A new job: ETRN without authentication, no run-now until it is stored, and both demo schedules
  // unused.
  page.Execute(TPageAction::Add);
  TEtrnAtrnDetailsEdFrame& panel = page.Panel();
  EXPECT_TRUE(panel.etrn_button->isChecked());
  EXPECT_FALSE(panel.auth_box->isChecked());
  EXPECT_FALSE(panel.user_edit->isEnabled());
  EXPECT_FALSE(panel.run_now_button->isEnabled());
  ASSERT_EQ(panel.chooser->unused_list->topLevelItemCount(), 2);
  EXPECT_EQ(panel.chooser->used_list->topLevelItemCount(), 0);
  // Add stays disabled until an unused schedule is selected.
  EXPECT_FALSE(panel.chooser->add_button->isEnabled());

  panel.host_edit->setText(QStringLiteral("backup.example"));
  // The second unused row is "Nightly", schedule 2.
  panel.chooser->unused_list->topLevelItem(1)->setSelected(true);
  ASSERT_TRUE(panel.chooser->add_button->isEnabled());
  panel.chooser->add_button->click();
  EXPECT_EQ(panel.chooser->used_list->topLevelItemCount(), 1);
  EXPECT_EQ(panel.chooser->used_list->topLevelItem(0)->text(0), QStringLiteral("Nightly"));
  ASSERT_TRUE(page.Apply());

  // The new job is stored as number 3, after the two demo jobs.
  TRefHolder<TEtrnAtrn> job = Stored(3);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->Host(), "backup.example");
  EXPECT_EQ(job->Schedules(), std::vector<int32_t>{2});
  EXPECT_EQ(job->Flags(), 0);
  // The details show the stored job now.
  EXPECT_EQ(panel.JobNumber(), 3);
  EXPECT_TRUE(panel.run_now_button->isEnabled());
}

TEST_F(EtrnAtrnPageTest, AScheduleMadeWithNewStaysWhenTheJobIsReverted) {
  TEtrnAtrnPage& page = Page();
  Select(page, "relay.example.net");
  TEtrnAtrnDetailsEdFrame& panel = page.Panel();
  // The script fills the "New Schedule" dialog through the object names the schedule panel sets:
  // Every, a count of 1 and the Hours unit.
  quillon::testing::ModalScript script({[](QWidget& dialog) {
    dialog.findChild<QLineEdit*>(QStringLiteral("edName"))->setText(QStringLiteral("Hourly"));
    dialog.findChild<QRadioButton*>(QStringLiteral("rbEvery"))->click();
    dialog.findChild<QLineEdit*>(QStringLiteral("edEveryHourMin"))->setText(QStringLiteral("1"));
    dialog.findChild<QComboBox*>(QStringLiteral("cobEveryHourMin"))->setCurrentIndex(1);
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  }});
  panel.chooser->new_button->click();
  ASSERT_TRUE(script.Done());
  // The new schedule is appended after the job's existing one.
  ASSERT_EQ(panel.chooser->used_list->topLevelItemCount(), 2);
  EXPECT_EQ(panel.chooser->used_list->topLevelItem(1)->text(0), QStringLiteral("Hourly"));
  EXPECT_TRUE(page.IsModified());
  // Reverting drops the job's new choice but not the schedule, which New stored at once as number
  // 3 with 3600 seconds.
  page.Revert();

  EXPECT_EQ(Stored(1)->Schedules(), std::vector<int32_t>{1});
  TRefHolder<TSchedules> schedules(OpenSchedules(drivers_));
  TRefHolder<TSchedule> hourly(schedules->Find(3));
  ASSERT_TRUE(hourly);
  EXPECT_EQ(hourly->Name(), "Hourly");
  EXPECT_EQ(hourly->Interval(), 3600);
}

TEST_F(EtrnAtrnPageTest, TheAtrnCellChangesEverySelectedRow) {
  TEtrnAtrnPage& page = Page();
  TDataGrid& grid = page.Grid();
  ASSERT_EQ(grid.RowCount(), 2);
  // Shift extends the selection from row 0 to row 1.
  grid.SelectRow(0);
  grid.MoveTo(1, kShift);
  ASSERT_EQ(grid.SelCount(), 2);
  // One row is ATRN, one ETRN: the clicked row's new value goes to both.
  const bool clicked_was = grid.RowItem(1).GetBool(kEtrnAtrn);
  // Toggles the ATRN check in column 0 of row 1; its new value goes to every selected row.
  grid.ToggleCheck(1, 0);
  EXPECT_EQ(grid.RowItem(0).GetBool(kEtrnAtrn), !clicked_was);
  EXPECT_EQ(grid.RowItem(1).GetBool(kEtrnAtrn), !clicked_was);
  ASSERT_TRUE(page.Apply());
  EXPECT_EQ(Stored(1)->IsAtrn(), !clicked_was);
  EXPECT_EQ(Stored(2)->IsAtrn(), !clicked_was);
  // The other flag stays.
  EXPECT_TRUE(Stored(2)->Authenticates());
}

}  // namespace
}  // namespace quillon::pages

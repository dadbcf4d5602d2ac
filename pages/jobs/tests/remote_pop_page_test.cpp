// The remote POP page over a demo folder: the four validation rules told together, the ports
// remembered per connection type, the flag word with bits the page does not know, the buttons of
// a stored job, the store of collected message identifiers, and the fields read back through the
// store.
#include "pages/jobs/remote_pop_page.h"

#include <gtest/gtest.h>

#include "model/registry_sets.h"
#include "pages/jobs/password_field.h"
#include "pages/jobs/tests/jobs_fixture.h"

namespace quillon::pages {
namespace {

using testing::JobsPageFixture;

class RemotePopPageTest : public JobsPageFixture {
 protected:
  // Each call goes through Show, which deletes the page on screen and builds a new one, so a
  // reference taken from an earlier call must not be used after calling this again.
  TRemotePopPage& Page() { return Show<TRemotePopPage>(shell::TPageKind::kRemotePop); }

  // FindRow moves the grid to the first row whose kPopName matches, and NotifyItemFocus loads that
  // row into the details panel. The last check confirms the panel now shows it. A failed ASSERT
  // here returns only from this helper, not from the calling test.
  static void Select(TRemotePopPage& page, const char* name) {
    ASSERT_TRUE(page.Grid().FindRow(kPopName, name));
    page.Grid().NotifyItemFocus();
    ASSERT_EQ(page.Panel().name_edit->text(), QString::fromLatin1(name));
  }

  // Opens a set of its own through drivers_, so the job is read from the store rather than from
  // the page's copy. The holder is empty when the set cannot be opened.
  TRefHolder<TRemotePop> Stored(int32_t number) {
    TRefHolder<TRemotePops> jobs(OpenRemotePops(drivers_));
    return TRefHolder<TRemotePop>(jobs ? jobs->Find(number) : nullptr);
  }
};

// Each case fills the four fields from the third tab and expects one message listing every missing
// field, in the order name, server, user, password. The tab must switch back to 0 and the first
// missing field must get the focus. The last case passes kPasswordPlaceholder, which counts as a
// given password.
TEST_F(RemotePopPageTest, EveryMissingFieldIsToldInOneMessage) {
  TRemotePopPage& page = Page();
  // Focus is only seen in an active window, so the focus checks below depend on this.
  ASSERT_TRUE(ShowActive());
  TRPopDetailsEdFrame& panel = page.Panel();
  struct Case {
    const char* name;
    const char* server;
    const char* user;
    const char* password;
    const char* told;  // nullptr: valid
    QLineEdit* TRPopDetailsEdFrame::*focus;
  } cases[] = {
      {"", "pop.example", "me", "", "Name can't be empty\nPassword must be specified\n",
       &TRPopDetailsEdFrame::name_edit},
      {"job", "", "", "x", "Server must be specified\nUsername must be specified\n",
       &TRPopDetailsEdFrame::server_edit},
      {"", "", "", "",
       "Name can't be empty\nServer must be specified\nUsername must be specified\n"
       "Password must be specified\n",
       &TRPopDetailsEdFrame::name_edit},
      {"job", "pop.example", "me", kPasswordPlaceholder, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.server + "/" + c.user);
    Select(page, "Collect for alice");
    // Starting away from the first tab is what gives the tab check at the end of the case its
    // meaning.
    panel.tabs->setCurrentIndex(2);
    panel.name_edit->setText(QString::fromLatin1(c.name));
    panel.server_edit->setText(QString::fromLatin1(c.server));
    panel.user_edit->setText(QString::fromLatin1(c.user));
    panel.password_edit->setText(QString::fromLatin1(c.password));
    // Only messages from this Validate call are compared, so earlier ones are dropped first.
    confirmations_.told.clear();
    EXPECT_EQ(panel.Validate(true), c.told == nullptr);
    if (c.told != nullptr) {
      EXPECT_EQ(confirmations_.told, std::vector<std::string>{c.told});
      EXPECT_EQ(panel.tabs->currentIndex(), 0);
      // The pointer to member picks which edit the case expects to get the focus.
      QLineEdit* focus = panel.*c.focus;
      EXPECT_TRUE(QTest::qWaitFor([&] { return focus->hasFocus(); }, 1000));
    } else {
      EXPECT_TRUE(confirmations_.told.empty());
    }
    // Discards the typed text, so the next Select loads the stored row unchanged.
    page.Revert();
  }
  // Checked also when nothing changed.
  Select(page, "Collect for alice");
  // Both the narrow and the wide copy of the server are blanked on the grid's row. NotifyItemFocus
  // then reloads the panel from it, so the panel starts unmodified but already invalid.
  page.Grid().Selected()->SetStr(kPopServer, "");
  page.Grid().Selected()->SetWide(kPopServer, u"");
  page.Grid().NotifyItemFocus();
  EXPECT_FALSE(panel.IsModified());
  EXPECT_FALSE(panel.Validate(false));
}

TEST_F(RemotePopPageTest, EachConnectionTypeRemembersItsPort) {
  {
    TRefHolder<TRemotePops> jobs(OpenRemotePops(drivers_));
    ASSERT_TRUE(jobs);
    // Sets the flag word to 2 | 2 << 10 and the port to 9995 on job number 2. The checks at the
    // end of the test show this job loads as "Domain mailbox" with connection index 2.
    const std::vector<uint8_t> change =
        TBlockBuilder().Int(TRemotePop::kFlags, 2 | 2 << 10).Int(TRemotePop::kPort, 9995).Build();
    ASSERT_TRUE(jobs->Update(change.data(), 2));
  }
  TRemotePopPage& page = Page();
  // Add starts an unsaved job, so the steps begin from the defaults.
  page.Execute(TPageAction::Add);
  TRPopDetailsEdFrame& panel = page.Panel();
  struct Step {
    int connection;     // chosen, or -1 to type the port
    const char* typed;  // with connection -1
    const char* shown;
  } steps[] = {
      {-1, nullptr, "110"}, {2, nullptr, "995"},  {0, nullptr, "110"},  {-1, "1110", "1110"},
      {2, nullptr, "995"},  {1, nullptr, "1110"}, {0, nullptr, "1110"}, {-1, "", ""},
      {2, nullptr, "995"},  {0, nullptr, "1110"},
  };
  // This trace shows types 0 and 1 sharing one remembered port while type 2 keeps its own: typing
  // 1110 on type 0 is shown again after going through 2 and then 1. Typing an empty port leaves
  // 1110 remembered for type 0, and 995 for type 2.
  for (const Step& s : steps) {
    SCOPED_TRACE(std::to_string(s.connection) + " " + (s.typed ? s.typed : "") + " " + s.shown);
    if (s.connection >= 0) {
      panel.connection_combo->setCurrentIndex(s.connection);
    } else if (s.typed != nullptr) {
      panel.port_edit->setText(QString::fromLatin1(s.typed));
    }
    EXPECT_EQ(panel.port_edit->text(), QString::fromLatin1(s.shown));
  }
  // The port moves count as changes. Revert then drops the new job before the stored one is
  // selected.
  EXPECT_TRUE(panel.IsModified());
  page.Revert();
  // A loaded job's port belongs to its connection type; the other type starts from its default.
  Select(page, "Domain mailbox");
  EXPECT_EQ(panel.connection_combo->currentIndex(), 2);
  EXPECT_EQ(panel.port_edit->text(), QStringLiteral("9995"));
  // Switching a loaded job to another type shows that type's default, 110. Switching back restores
  // the stored 9995.
  panel.connection_combo->setCurrentIndex(0);
  EXPECT_EQ(panel.port_edit->text(), QStringLiteral("110"));
  panel.connection_combo->setCurrentIndex(2);
  EXPECT_EQ(panel.port_edit->text(), QStringLiteral("9995"));
}

TEST_F(RemotePopPageTest, StoredFieldsReadBackAndUnknownFlagBitsStay) {
  // Bits 12 and 20 go into the stored flag word. The final flag check expects them to survive an
  // Apply through the page.
  constexpr int32_t kUnknownBits = 1 << 12 | 1 << 20;
  {
    TRefHolder<TRemotePops> jobs(OpenRemotePops(drivers_));
    ASSERT_TRUE(jobs);
    // Connection type 3 is shown as "Regular".
    const std::vector<uint8_t> change =
        TBlockBuilder().Int(TRemotePop::kFlags, 1 | 1 << 8 | 3 << 10 | kUnknownBits).Build();
    // Writes the word to job number 1, which is "Collect for alice".
    ASSERT_TRUE(jobs->Update(change.data(), 1));
  }
  TRemotePopPage& page = Page();
  Select(page, "Collect for alice");
  TRPopDetailsEdFrame& panel = page.Panel();
  EXPECT_EQ(panel.connection_combo->currentIndex(), 0);
  // The panel shows the placeholder, not the stored password text.
  EXPECT_EQ(panel.password_edit->text(), QString::fromLatin1(kPasswordPlaceholder));
  EXPECT_TRUE(panel.leave_button->isChecked());
  // With leave_button checked, days_box is enabled, but days_edit stays disabled until days_box is
  // ticked, as the check after setChecked shows.
  EXPECT_TRUE(panel.days_box->isEnabled());
  EXPECT_FALSE(panel.days_edit->isEnabled());
  EXPECT_FALSE(panel.parse_fields_edit->isEnabled());

  panel.connection_combo->setCurrentIndex(2);
  panel.days_box->setChecked(true);
  EXPECT_TRUE(panel.days_edit->isEnabled());
  panel.days_edit->setText(QStringLiteral("14"));
  panel.skip_box->setChecked(true);
  panel.skip_edit->setText(QStringLiteral("2048"));
  panel.dedupe_box->setChecked(true);
  panel.domain_button->click();
  panel.forward_edit->setText(QStringLiteral("bob@example.com"));
  // A blank line and padding spaces are included, to show that they are dropped on Apply.
  panel.copy_to_memo->setPlainText(QStringLiteral("carol@example.com\n\n dave@example.org \n"));
  ASSERT_TRUE(page.Apply());

  TRefHolder<TRemotePop> job = Stored(1);
  ASSERT_TRUE(job);
  // The bits set by the boxes ticked above join the original ones. The connection field changes
  // from 3 to 2, and kUnknownBits stay as they were.
  EXPECT_EQ(job->Flags(), 1 | 1 << 2 | 1 << 5 | 1 << 8 | 1 << 9 | 2 << 10 | kUnknownBits);
  EXPECT_EQ(job->Connection(), TRemotePop::kSecureDedicatedPort);
  EXPECT_EQ(job->Port(), 995);
  EXPECT_EQ(job->KeepDays(), 14);
  EXPECT_EQ(job->SkipLargerKb(), 2048);
  EXPECT_EQ(job->Mode(), TRemotePop::kDomainPop);
  EXPECT_EQ(job->ForwardTo(), "bob@example.com");
  EXPECT_EQ(job->CopyTo(), "carol@example.com, dave@example.org");
  // The untouched placeholder keeps the stored password instead of writing the placeholder text.
  // The user name and schedule list are also unchanged.
  EXPECT_EQ(job->Password(), "password");
  EXPECT_EQ(job->UserName(), "alice.archer");
  EXPECT_EQ(job->Schedules(), std::vector<int32_t>{1});
  // The memo shows the list one address a line again.
  Select(page, "Collect for alice");
  // Reloading turns the comma-separated list back into one address per line, with no trailing
  // newline.
  EXPECT_EQ(panel.copy_to_memo->toPlainText(),
            QStringLiteral("carol@example.com\ndave@example.org"));

  // Clearing the password stores an empty one.
  panel.password_edit->clear();
  panel.user_edit->setText(QStringLiteral("alice"));
  // An empty password makes Apply fail and tell the password message, so nothing is stored.
  EXPECT_FALSE(page.Apply());
  EXPECT_EQ(confirmations_.told.back(), "Password must be specified\n");
  panel.password_edit->setText(QStringLiteral("an0ther"));
  // Only after a new password is typed does Apply succeed, and the store then holds that text.
  ASSERT_TRUE(page.Apply());
  EXPECT_EQ(Stored(1)->Password(), "an0ther");
}

TEST_F(RemotePopPageTest, ANewJobHasItsDefaultsAndNoStoredJobButtons) {
  TRemotePopPage& page = Page();
  TRPopDetailsEdFrame& panel = page.Panel();
  // The first stored row is shown, so both stored-job buttons start enabled.
  EXPECT_TRUE(panel.run_now_button->isEnabled());
  EXPECT_TRUE(panel.clear_uid_button->isEnabled());
  page.Execute(TPageAction::Add);
  // After Add, the job is not stored yet, so both buttons are disabled until Apply.
  EXPECT_FALSE(panel.run_now_button->isEnabled());
  EXPECT_FALSE(panel.clear_uid_button->isEnabled());
  EXPECT_EQ(panel.port_edit->text(), QStringLiteral("110"));
  EXPECT_TRUE(panel.parse_received_box->isChecked());
  EXPECT_TRUE(panel.parse_fields_box->isChecked());
  EXPECT_EQ(panel.parse_fields_edit->text(), QStringLiteral("To;Cc"));
  EXPECT_TRUE(panel.delete_from_server_button->isChecked());
  EXPECT_FALSE(panel.days_box->isEnabled());
  EXPECT_TRUE(panel.password_edit->text().isEmpty());

  panel.name_edit->setText(QStringLiteral("Fresh"));
  panel.server_edit->setText(QStringLiteral("pop.fresh.example"));
  panel.user_edit->setText(QStringLiteral("fresh"));
  panel.password_edit->setText(QStringLiteral("s3cret"));
  // Apply stores the job, and the buttons become enabled again.
  ASSERT_TRUE(page.Apply());
  EXPECT_TRUE(panel.run_now_button->isEnabled());
  EXPECT_TRUE(panel.clear_uid_button->isEnabled());
  // The new job is looked up as number 3, next after the demo's jobs 1 and 2.
  TRefHolder<TRemotePop> job = Stored(3);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->Name(), "Fresh");
  EXPECT_EQ(job->Flags(), 3);
  EXPECT_EQ(job->Port(), 110);
  EXPECT_EQ(job->ParsedFields(), "To;Cc");
  EXPECT_EQ(job->Password(), "s3cret");
}

TEST_F(RemotePopPageTest, ClearingTheUidStoreAsksFirst) {
  TRemotePopPage& page = Page();
  Select(page, "Collect for alice");
  // Reads the length of the collected-identifiers field through a fresh set while a TReadOperation
  // is held, so each call sees what the store holds at that moment.
  auto collected = [&] {
    TRefHolder<TRemotePops> jobs(OpenRemotePops(drivers_));
    TReadOperation read(*jobs);
    TRefHolder<TRemotePop> job(jobs->Find(1));
    return job->LargeFieldLength(TRemotePop::kCollectedIds);
  };
  ASSERT_GT(collected(), 0);
  // With No scripted, the question is asked once and nothing is told or cleared.
  confirmations_.answers = {TAnswer::No};
  page.Panel().clear_uid_button->click();
  EXPECT_EQ(confirmations_.asked, std::vector<std::string>{kClearUidQuestion});
  EXPECT_TRUE(confirmations_.told.empty());
  EXPECT_GT(collected(), 0);

  // With Yes, the field is emptied and the cleared message is told once.
  confirmations_.answers = {TAnswer::Yes};
  page.Panel().clear_uid_button->click();
  EXPECT_EQ(confirmations_.told, std::vector<std::string>{kUidStoreCleared});
  EXPECT_EQ(collected(), 0);
}

}  // namespace
}  // namespace quillon::pages

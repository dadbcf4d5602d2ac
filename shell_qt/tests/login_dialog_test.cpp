// The login dialog: its validation texts with the focus on the offending field, the fields
// enabled only for remote mode, keyboard access through mnemonics and buddies; and the login
// loop through the real dialog and Error Log window against a failing and then a working
// connection.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "drivers/driver_hooks.h"
#include "shell/login.h"
#include "shell_qt/login_dialog.h"
#include "shell_qt/qt_shell_ui.h"
#include "testsupport/qt/window_fixture.h"

namespace quillon::shell {
namespace {

// Drives the real login dialog with mouse and keyboard. OK reports only the first failed check
// through the show_problem hook, keeps the dialog open and puts the focus on the field at fault.
// The host, user, password and port fields are enabled only in remote mode, and every label and
// radio button carries a mnemonic. The last test runs the login loop with the Qt shell UI, where
// ModalScript answers each modal window in turn: a refused remote connection brings up the Error
// Log window, then the dialog comes back and exclusive mode on the demo server folder connects.
class LoginDialogTest : public testing::DemoFolderFixture {};

TEST_F(LoginDialogTest, OkShowsTheFirstProblemAndFocusesItsField) {
  TLoginDialog dialog;
  std::vector<QString> shown;
  // The hook collects the texts here, so each click on OK must add exactly one text when a check
  // fails.
  dialog.show_problem = [&](const QString& text) { shown.push_back(text); };
  struct Case {
    const char* host;
    const char* user;
    const char* password;
    const char* port;
    const char* message;
    QWidget* focus;
  };
  // Each case breaks one check while the earlier ones pass, so the text is that of the first
  // failing check: host before user, user before password, then the port. The port fails both
  // above the range (65536) and when it is not a number.
  const Case cases[] = {
      {"", "", "", "", "Host must be specified", dialog.cobHost},
      {"h", "", "p", "1", "Username must be specified", dialog.edUserName},
      {"h", "u", "", "1", "Password must be specified", dialog.edUserPass},
      {"h", "u", "p", "65536", "Invalid port", dialog.edPort},
      {"h", "u", "p", "port", "Invalid port", dialog.edPort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TLoginFields fields;
    fields.mode = TConnectionMode::kRemote;
    fields.host = c.host;
    fields.user = c.user;
    fields.password = c.password;
    fields.port = c.port;
    dialog.SetFields(fields);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Focus starts on the radio button, away from every field, so the focus check proves that OK
    // moved it.
    dialog.rbRemoteComputer->setFocus();
    shown.clear();
    QTest::mouseClick(dialog.btOk, Qt::LeftButton);
    // Exactly one text, because the checks stop at the first problem.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].toStdString(), c.message);
    EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    EXPECT_EQ(dialog.focusWidget(), c.focus);
  }
  // A blank host and port 0 are accepted.
  TLoginFields fine;
  fine.mode = TConnectionMode::kRemote;
  fine.host = " ";
  fine.user = "u";
  fine.password = "p";
  fine.port = "0";
  dialog.SetFields(fine);
  shown.clear();
  QTest::mouseClick(dialog.btOk, Qt::LeftButton);
  EXPECT_TRUE(shown.empty());
  // An accepted result and a hidden dialog show that a valid OK closes it.
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(LoginDialogTest, FieldsServeOnlyRemoteModeAndAreReachedByKeyboard) {
  TLoginDialog dialog;
  int problems = 0;
  dialog.show_problem = [&](const QString&) { ++problems; };
  TLoginFields empty;
  // SetFields with a mode other than remote disables the fields at once.
  empty.mode = TConnectionMode::kExclusive;
  dialog.SetFields(empty);
  const std::vector<QWidget*> fields = {dialog.cobHost, dialog.edUserName, dialog.edUserPass,
                                        dialog.edPort};
  for (QWidget* field : fields) EXPECT_FALSE(field->isEnabled());
  // Exclusive mode does not look at the empty fields.
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTest::mouseClick(dialog.btOk, Qt::LeftButton);
  EXPECT_EQ(problems, 0);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Fields().mode, TConnectionMode::kExclusive);

  // The radio buttons toggle the fields both ways, and the local computer button disables them as
  // exclusive mode does.
  dialog.rbRemoteComputer->click();
  for (QWidget* field : fields) EXPECT_TRUE(field->isEnabled());
  dialog.rbLocalComputer->click();
  for (QWidget* field : fields) EXPECT_FALSE(field->isEnabled());

  // Every field has a label with a mnemonic that leads to it; the password is hidden.
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    // A buddy on every label means its mnemonic moves the focus to a field; the message names the
    // label at fault.
    ASSERT_NE(label->buddy(), nullptr) << label->text().toStdString();
    EXPECT_TRUE(label->text().contains('&')) << label->text().toStdString();
  }
  for (QRadioButton* button : dialog.findChildren<QRadioButton*>())
    EXPECT_TRUE(button->text().contains('&')) << button->text().toStdString();
  EXPECT_EQ(dialog.edUserPass->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(dialog.btOk->isDefault());
  // Tab walks the dialog in its order.
  dialog.rbRemoteComputer->click();
  // The dialog was accepted above and is hidden, so it is shown again before it can take the
  // focus.
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.cobHost->setFocus();
  for (QWidget* next :
       {static_cast<QWidget*>(dialog.edUserName), static_cast<QWidget*>(dialog.edUserPass),
        static_cast<QWidget*>(dialog.edPort)}) {
    // Tab goes to whichever widget has the focus, so each step starts where the previous one
    // ended.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next);
  }
  dialog.reject();
}

TEST_F(LoginDialogTest, LoginLoopShowsTheErrorLogAfterAFailureAndConnectsOnTheSecondTry) {
  // Exclusive mode opens the server folder in the working directory, so that directory is set to
  // the demo folder first.
  std::filesystem::current_path(server_folder_);
  TQtShellUi ui;
  TrustSettings trust;
  trust.known_servers_file = temp_.Path() + "known_servers";
  TDriversConnector connector(ui, trust);
  TLoginLoop loop(ui, connector, ErrorLog());
  // An empty command line leaves the dialog's defaults, which the first step records as its host
  // and port.
  loop.Preset(ParseShellCommandLine({}, false), std::nullopt);
  // The log is cleared and driver errors are routed into it, so the Error Log window shows only
  // this run's failure.
  ErrorLog().Clear();
  SetErrorHook([](const char* text) { ReportError(text); });

  std::vector<std::string> seen;
  // Each step handles the next modal window in order; Done() later tells whether all of them were
  // used.
  testing::ModalScript script({
      // Remote mode to a port where nothing listens.
      [&](QWidget& modal) {
        auto& dialog = dynamic_cast<TLoginDialog&>(modal);
        seen.push_back("dialog " + dialog.Fields().host + ":" + dialog.Fields().port);
        dialog.rbRemoteComputer->click();
        dialog.edPort->setText("1");
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);
      },
      [&](QWidget& modal) {
        auto& log = dynamic_cast<TErrorLogWindow&>(modal);
        seen.push_back("log " + log.Text().toStdString());
        // Rejecting the log hands control back to the loop, which asks for the fields again.
        log.reject();
      },
      // Asked again with the default texts; exclusive mode on the working folder works.
      [&](QWidget& modal) {
        auto& dialog = dynamic_cast<TLoginDialog&>(modal);
        seen.push_back("dialog " + dialog.Fields().host + ":" + dialog.Fields().port);
        EXPECT_TRUE(dialog.rbRemoteComputer->isChecked()) << "the mode is kept";
        dialog.rbExclusiveMode->click();
        QTest::mouseClick(dialog.btOk, Qt::LeftButton);
      },
  });
  EXPECT_EQ(loop.Run(), TLoginOutcome::kConnected);
  // The hook is removed before the checks, so nothing reports into this log afterwards.
  SetErrorHook(nullptr);
  EXPECT_TRUE(script.Done());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "dialog 127.0.0.1:11111");
  // rfind at position 0 tests a prefix: the step stored "log " plus the text, so the log text
  // itself begins with '!'.
  EXPECT_EQ(seen[1].rfind("log !", 0), 0u) << seen[1];
  EXPECT_NE(seen[1].find("  Connection failed"), std::string::npos) << seen[1];
  // The port was set to 1 on the first try, yet the second dialog shows the default again, while
  // the mode was kept.
  EXPECT_EQ(seen[2], "dialog 127.0.0.1:11111");
  EXPECT_TRUE(loop.Exclusive());
  EXPECT_GT(connector.Drivers().Count(), 0);
  // Releases the connection the loop made.
  connector.Drivers().Disconnect();
}

}  // namespace
}  // namespace quillon::shell

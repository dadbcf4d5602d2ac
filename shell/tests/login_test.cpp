// The login dialog's validation and the login loop over a scripted dialog and connector: the
// mode of the command line without the dialog, the dialog again after a failure with its
// default texts, the Error Log that only grows, cancelling, and the password of remote mode
// from the command line, the environment or the dialog.
#include <gtest/gtest.h>

#include <deque>

#include "shell/login.h"

namespace quillon::shell {
namespace {

// Builds remote-mode fields from the four texts and leaves the rest at their defaults; the
// validation cases and the scripted dialog answers both use it.
TLoginFields Remote(const char* host, const char* user, const char* password, const char* port) {
  TLoginFields fields;
  fields.mode = TConnectionMode::kRemote;
  fields.host = host;
  fields.user = user;
  fields.password = password;
  fields.port = port;
  return fields;
}

// Only the first problem is reported, in host, user, password, port order: Remote("h", "", "",
// "x") has an empty user, an empty password and a bad port, yet only the user is named. A port
// must be plain digits from 0 to 65535, so "", " 1", "1x", "-1" and "65536" fail. A blank host " "
// passes, so the host check looks only for an empty text.
TEST(LoginValidation, FirstProblemInTheDialogsOrder) {
  struct Case {
    TLoginFields fields;
    std::optional<TLoginField> field;
    const char* message;
  };
  TLoginFields local;
  local.mode = TConnectionMode::kLocal;
  // Starts from the all-empty remote fields, which would fail every check, so the case shows that
  // exclusive mode ignores them.
  TLoginFields exclusive = Remote("", "", "", "x");
  exclusive.mode = TConnectionMode::kExclusive;
  const Case cases[] = {
      {Remote("h", "u", "p", "11111"), std::nullopt, ""},
      {Remote(" ", "u", "p", "0"), std::nullopt, ""},
      {Remote("h", "u", "p", "65535"), std::nullopt, ""},
      {Remote("", "", "", "x"), TLoginField::kHost, "Host must be specified"},
      {Remote("h", "", "", "x"), TLoginField::kUser, "Username must be specified"},
      {Remote("h", "u", "", "x"), TLoginField::kPassword, "Password must be specified"},
      {Remote("h", "u", "p", "65536"), TLoginField::kPort, "Invalid port"},
      {Remote("h", "u", "p", "-1"), TLoginField::kPort, "Invalid port"},
      {Remote("h", "u", "p", ""), TLoginField::kPort, "Invalid port"},
      {Remote("h", "u", "p", " 1"), TLoginField::kPort, "Invalid port"},
      {Remote("h", "u", "p", "1x"), TLoginField::kPort, "Invalid port"},
      // Only remote mode reads the fields.
      {local, std::nullopt, ""},
      {exclusive, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("host '" + c.fields.host + "' port '" + c.fields.port + "'");
    const std::optional<TLoginProblem> problem = ValidateLogin(c.fields);
    // Asserted rather than expected, so that *c.field below is never read when the case expects no
    // problem.
    ASSERT_EQ(problem.has_value(), c.field.has_value());
    if (!problem) continue;
    EXPECT_EQ(problem->field, *c.field);
    EXPECT_EQ(problem->message, c.message);
  }
}

// The dialog answers from a script and records what it was shown.
class ScriptedUi : public ILoginUi {
 public:
  // Used front first; once it is empty every further dialog answers with a cancel.
  std::deque<TLoginFields> answers;
  std::vector<TLoginFields> shown;
  std::vector<std::string> error_logs;

  // Records the fields it opens with before it answers, so `shown` tells what each dialog offered
  // even when it cancels.
  TLoginFields RunDialog(const TLoginFields& initial) override {
    shown.push_back(initial);
    if (answers.empty()) {
      TLoginFields cancel;
      cancel.mode = TConnectionMode::kCancelled;
      return cancel;
    }
    TLoginFields answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void ShowErrorLog(const std::string& text) override { error_logs.push_back(text); }
  bool AcceptNewServer(const std::string&, const std::string&) override { return false; }
};

// Fails as often as told, reporting one line each time, then connects.
class ScriptedConnector : public IConnector {
 public:
  // `failures_` counts down; each failing attempt appends one line to the shared log, numbered by
  // the attempts so far, e.g. the second call with 2 failures left logs "attempt 2 failed".
  explicit ScriptedConnector(TErrorLog& log, int failures) : log_(log), failures_(failures) {}
  std::vector<TLoginFields> attempts;
  bool Connect(const TLoginFields& fields) override {
    attempts.push_back(fields);
    if (failures_ == 0) return true;
    --failures_;
    log_.Append("attempt " + std::to_string(attempts.size()) + " failed");
    return false;
  }

 private:
  TErrorLog& log_;
  int failures_;
};

class LoginLoopTest : public ::testing::Test {
 protected:
  platform::ManualClock clock_{platform::DateTime{2026, 12, 13, 21, 5, 9}};
  // Declared after `clock_` so that the clock it stamps its lines with is built first; the fixed
  // clock makes the stamps exact strings in the expectations.
  TErrorLog log_{clock_};
  ScriptedUi ui_;
};

// With an empty command line nothing is preset, so the dialog comes first. Answer 1 (remote) fails
// as attempt 1, answer 2 (exclusive) fails as attempt 2, and answer 3 connects because the
// connector has no failures left: three dialogs and two Error Logs.
TEST_F(LoginLoopTest, FailureShowsTheGrowingErrorLogAndAsksAgainWithTheDefaults) {
  ScriptedConnector connector(log_, 2);
  TLoginLoop loop(ui_, connector, log_);
  loop.Preset(ParseShellCommandLine({}, false), std::nullopt);
  TLoginFields exclusive;
  exclusive.mode = TConnectionMode::kExclusive;
  ui_.answers = {Remote("mail.example", "root", "typed", "2525"), exclusive, exclusive};

  EXPECT_EQ(loop.Run(), TLoginOutcome::kConnected);
  EXPECT_EQ(loop.Mode(), TConnectionMode::kExclusive);
  EXPECT_TRUE(loop.Exclusive());
  EXPECT_TRUE(loop.LocalOrExclusive());

  // No dialog shows the texts typed in the first answer; each one reopens on the default host,
  // user, password and port.
  ASSERT_EQ(ui_.shown.size(), 3u);
  for (const TLoginFields& shown : ui_.shown) {
    EXPECT_EQ(shown.host, "127.0.0.1");
    EXPECT_EQ(shown.user, "admin");
    EXPECT_EQ(shown.password, "tulip");
    EXPECT_EQ(shown.port, "11111");
  }
  // The radio buttons keep the last choice.
  EXPECT_EQ(ui_.shown[0].mode, TConnectionMode::kLocal);
  EXPECT_EQ(ui_.shown[1].mode, TConnectionMode::kRemote);
  EXPECT_EQ(ui_.shown[2].mode, TConnectionMode::kExclusive);

  ASSERT_EQ(connector.attempts.size(), 3u);
  // The attempt uses the password the dialog returned, not the default it offered.
  EXPECT_EQ(connector.attempts[0].password, "typed");
  ASSERT_EQ(ui_.error_logs.size(), 2u);
  // Each showing holds the whole log so far, so the second text repeats the first line before
  // adding its own.
  EXPECT_EQ(ui_.error_logs[0], "! 13 Dec 2026 21:05:09  attempt 1 failed\n");
  EXPECT_EQ(ui_.error_logs[1],
            "! 13 Dec 2026 21:05:09  attempt 1 failed\n! 13 Dec 2026 21:05:09  attempt 2 failed\n");
}

TEST_F(LoginLoopTest, CancelEndsTheLoop) {
  ScriptedConnector connector(log_, 1);
  TLoginLoop loop(ui_, connector, log_);
  // "-local" makes the loop try local mode once without the dialog; that attempt fails, the dialog
  // follows, and the empty script cancels it.
  loop.Preset(ParseShellCommandLine({"-local"}, false), std::nullopt);
  EXPECT_EQ(loop.Run(), TLoginOutcome::kCancelled);
  // The command line's mode was tried once, without the dialog; the dialog came after it.
  ASSERT_EQ(connector.attempts.size(), 1u);
  EXPECT_EQ(connector.attempts[0].mode, TConnectionMode::kLocal);
  EXPECT_EQ(ui_.shown.size(), 1u);
  // The one Error Log shown comes from the failed preset attempt, before the dialog opened.
  EXPECT_EQ(ui_.error_logs.size(), 1u);
  EXPECT_EQ(loop.Mode(), TConnectionMode::kCancelled);
}

TEST_F(LoginLoopTest, WithoutAskingAgainAFailureEndsTheLoop) {
  ScriptedConnector connector(log_, 1);
  TLoginLoop loop(ui_, connector, log_);
  loop.Preset(ParseShellCommandLine({"-exclusive"}, false), std::nullopt);
  // With false the loop neither opens the dialog nor shows the Error Log after the failure; the
  // log text stays readable through ErrorLogText.
  EXPECT_EQ(loop.Run(false), TLoginOutcome::kFailed);
  EXPECT_TRUE(ui_.shown.empty());
  EXPECT_TRUE(ui_.error_logs.empty());
  EXPECT_EQ(loop.ErrorLogText(), "! 13 Dec 2026 21:05:09  attempt 1 failed\n");
}

// A password in the connection text wins over the environment, the environment is used when the
// text has none, and with neither the dialog opens.
TEST_F(LoginLoopTest, RemotePasswordFromTheLineTheEnvironmentOrTheDialog) {
  struct Case {
    const char* name;
    const char* target;
    std::optional<std::string> environment;
    // The password of the first attempt; nullptr when the dialog was shown instead.
    const char* attempted;
  };
  const Case cases[] = {
      {"from the connection text", "admin:on-line@h:7", "from-env", "on-line"},
      {"from the environment", "admin@h:7", "from-env", "from-env"},
      {"from the dialog", "admin@h:7", std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUi ui;
    // No failures, so the first attempt connects and exactly one attempt is recorded in every
    // case.
    ScriptedConnector connector(log_, 0);
    // A default password is passed here, yet the dialog case below expects an empty one, so remote
    // mode from the command line does not offer it.
    TLoginLoop loop(ui, connector, log_, "setting-default");
    loop.Preset(ParseShellCommandLine({"-remote", c.target}, false), c.environment);
    // Read only in the case that opens the dialog.
    ui.answers = {Remote("h", "admin", "typed", "7")};
    EXPECT_EQ(loop.Run(), TLoginOutcome::kConnected);
    ASSERT_EQ(connector.attempts.size(), 1u);
    if (c.attempted != nullptr) {
      EXPECT_TRUE(ui.shown.empty());
      EXPECT_EQ(connector.attempts[0].password, c.attempted);
      EXPECT_EQ(connector.attempts[0].host, "h");
      EXPECT_EQ(connector.attempts[0].port, "7");
      continue;
    }
    // The dialog opens on remote mode with the named server and an empty password.
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].mode, TConnectionMode::kRemote);
    EXPECT_EQ(ui.shown[0].host, "h");
    EXPECT_EQ(ui.shown[0].port, "7");
    EXPECT_EQ(ui.shown[0].password, "");
    EXPECT_EQ(connector.attempts[0].password, "typed");
  }
}

// SetDefaultPassword changes what the dialog offers, "tulip" in the earlier test; the default
// answer connects at once, so one dialog is shown.
TEST_F(LoginLoopTest, TheDialogOffersThePasswordOfTheSetting) {
  ScriptedConnector connector(log_, 0);
  TLoginLoop loop(ui_, connector, log_);
  loop.SetDefaultPassword("from-settings");
  loop.Preset(ParseShellCommandLine({}, false), std::nullopt);
  ui_.answers = {TLoginFields()};
  EXPECT_EQ(loop.Run(), TLoginOutcome::kConnected);
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].password, "from-settings");
}

}  // namespace
}  // namespace quillon::shell

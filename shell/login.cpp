/*
 * Builds the dialog's opening texts, parses the port, checks remote-mode fields, maps each
 * connection mode onto the driver registry, and runs the loop of dialog and connection attempts.
 * TLoginLoop keeps the dialog defaults, a one-shot preset made from the command line, the
 * radio-button mode carried between showings, and the Error Log text gathered so far. Preset has
 * to be called before Run for the command line's choice to count. Each failed attempt appends the
 * error log's pending lines and, when asking again, shows the whole text before the dialog
 * returns.
 */
#include "shell/login.h"

#include <charconv>
#include <filesystem>
#include <utility>

#include "drivers/server_options.h"
#include "foundation/secret.h"

namespace quillon::shell {

namespace {

constexpr char kDefaultHost[] = "127.0.0.1";
constexpr char kDefaultUser[] = "admin";

}  // namespace

TLoginFields::~TLoginFields() {
  WipeAndClear(password);
}

TLoginFields DefaultLoginFields(const std::string& default_password,
                                const std::optional<TRemoteTarget>& remote) {
  TLoginFields fields;
  // A "-remote" target replaces host, user and port, but the password always comes from
  // `default_password`.
  fields.host = remote ? remote->host : kDefaultHost;
  fields.user = remote ? remote->user : kDefaultUser;
  fields.password = default_password;
  // The dialog edits the port as text, so the number is kept in its decimal form.
  fields.port = std::to_string(remote ? remote->port : kDefaultControlPort);
  return fields;
}

std::optional<uint16_t> ParsePortText(std::string_view text) {
  uint32_t value = 0;
  // Parsing into a wider type lets "65536" be read and then refused by the range check instead of
  // wrapping.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text such as "80x"; from_chars also refuses a sign or leading
  // blanks, so " 80" and "+80" fail while "0" passes.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 65535)
    return std::nullopt;
  return static_cast<uint16_t>(value);
}

std::optional<TLoginProblem> ValidateLogin(const TLoginFields& fields) {
  // Local and exclusive mode take no texts from the dialog, so they pass unchecked.
  if (fields.mode != TConnectionMode::kRemote) return std::nullopt;
  if (fields.host.empty()) return TLoginProblem{TLoginField::kHost, "Host must be specified"};
  if (fields.user.empty()) return TLoginProblem{TLoginField::kUser, "Username must be specified"};
  if (fields.password.empty())
    return TLoginProblem{TLoginField::kPassword, "Password must be specified"};
  if (!ParsePortText(fields.port)) return TLoginProblem{TLoginField::kPort, "Invalid port"};
  return std::nullopt;
}

TDriversConnector::TDriversConnector(ILoginUi& ui, TrustSettings trust)
    : drivers_(std::move(trust), [&ui](const std::string& host_port, const std::string& print) {
        return ui.AcceptNewServer(host_port, print);
      }) {}

bool TDriversConnector::Connect(const TLoginFields& fields) {
  switch (fields.mode) {
    case TConnectionMode::kLocal:
      // The server's own parameters file in the working folder names host, port and logon.
      return drivers_.ConnectRemote(true, {}, {}, {}, 0);
    case TConnectionMode::kRemote: {
      // The port is parsed again because Connect may get fields that never went through
      // ValidateLogin; an unusable port fails without calling the driver.
      const std::optional<uint16_t> port = ParsePortText(fields.port);
      return port &&
             drivers_.ConnectRemote(false, fields.host, fields.password, fields.user, *port);
    }
    case TConnectionMode::kExclusive:
      // The dialog asks for the server to be stopped; nothing checks it, and sets still notify
      // a server window registered in the link block.
      drivers_.Disconnect();
      return OpenServerFolder(drivers_);
    case TConnectionMode::kCancelled:
      // Cancelled, like any other value, falls through to false.
      break;
  }
  return false;
}

TLoginLoop::TLoginLoop(ILoginUi& ui, IConnector& connector, TErrorLog& errors,
                       std::string default_password)
    : ui_(ui), connector_(connector), errors_(errors) {
  // The password is taken by value so this copy can be wiped once defaults_ holds its own.
  defaults_ = DefaultLoginFields(default_password);
  WipeAndClear(default_password);
}

void TLoginLoop::SetDefaultPassword(std::string password) {
  // The parameter is copied into defaults_ first, then its own bytes are wiped.
  defaults_.password = password;
  WipeAndClear(password);
}

void TLoginLoop::Preset(const TShellCommandLine& line,
                        std::optional<std::string> environment_password) {
  if (line.remote) {
    // The server named on the command line is what the dialog offers from now on.
    const std::string password = defaults_.password;
    defaults_ = DefaultLoginFields(password, line.remote);
  }
  // A preset from an earlier call never survives a new one.
  preset_.reset();
  if (line.skip_dialog) {
    TLoginFields fields = defaults_;
    fields.mode = line.mode;
    if (line.mode == TConnectionMode::kRemote) {
      // The command line's password wins over the environment's; other modes need no password and
      // are preset at once.
      if (line.remote && line.remote->password) {
        fields.password = *line.remote->password;
        preset_ = fields;
      } else if (environment_password) {
        fields.password = *environment_password;
        preset_ = fields;
      } else {
        // The dialog asks for the password, remote mode chosen.
        dialog_mode_ = TConnectionMode::kRemote;
        fields.password.clear();
        // Both are cleared so the dialog opens with an empty password field.
        defaults_.password.clear();
      }
    } else {
      preset_ = fields;
    }
  }
  // Wiped on every branch, after any copy into the preset.
  if (environment_password) WipeAndClear(*environment_password);
}

void TLoginLoop::TakePendingErrors() {
  // log_text_ only grows; each line taken gets its own newline.
  for (const std::string& line : errors_.TakeLines()) log_text_ += line + "\n";
}

TLoginOutcome TLoginLoop::Run(bool ask_again) {
  for (;;) {
    TLoginFields fields;
    if (preset_) {
      // The preset is moved out and reset, so it serves one pass and the next pass shows the
      // dialog.
      fields = std::move(*preset_);
      preset_.reset();
    } else {
      TLoginFields initial = defaults_;
      initial.mode = dialog_mode_;
      fields = ui_.RunDialog(initial);
      if (fields.mode == TConnectionMode::kCancelled) {
        mode_ = TConnectionMode::kCancelled;
        return TLoginOutcome::kCancelled;
      }
      // Remembered so the next showing opens on the mode the administrator picked.
      dialog_mode_ = fields.mode;
    }
    // Set before connecting so Mode() reports it after success; a failure puts it back to
    // cancelled.
    mode_ = fields.mode;
    if (connector_.Connect(fields)) return TLoginOutcome::kConnected;
    mode_ = TConnectionMode::kCancelled;
    TakePendingErrors();
    // The failure's lines are already in log_text_, so ErrorLogText() holds them even without a
    // window.
    if (!ask_again) return TLoginOutcome::kFailed;
    ui_.ShowErrorLog(log_text_);
  }
}

}  // namespace quillon::shell

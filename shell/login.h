#pragma once
// The login: the dialog's fields and their validation, and the loop that asks how to reach the
// server, connects, and on failure shows the Error Log and asks again. The dialog, the Error Log
// window and the question about a new server's certificate are behind ILoginUi; the connection
// itself is behind IConnector, which TDriversConnector implements over the driver registry.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "control/remote_connect.h"
#include "foundation/error_log.h"
#include "shell/command_line.h"
#include "shell/settings.h"

namespace quillon::shell {

// What the login dialog holds: the chosen mode and the four texts of remote mode.
struct TLoginFields {
  TConnectionMode mode = TConnectionMode::kLocal;
  std::string host;
  std::string user;
  std::string password;
  std::string port;

  TLoginFields() = default;
  TLoginFields(const TLoginFields&) = default;
  TLoginFields& operator=(const TLoginFields&) = default;
  // Overwrites the password's bytes before the memory is given back.
  ~TLoginFields();
};

enum class TLoginField { kHost, kUser, kPassword, kPort };

struct TLoginProblem {
  TLoginField field;
  std::string message;
};

// The texts the dialog shows when it opens: the defaults of the dialog, the server of a
// "-remote" option in their place when it named one.
TLoginFields DefaultLoginFields(const std::string& default_password,
                                const std::optional<TRemoteTarget>& remote = {});

// Only remote mode is checked, field by field in the dialog's order, and the first problem
// is given: "Host must be specified", "Username must be specified", "Password must be
// specified", "Invalid port" (not a whole decimal number from 0 to 65535). Nothing is trimmed.
std::optional<TLoginProblem> ValidateLogin(const TLoginFields& fields);

// The port text as the dialog takes it: a whole decimal number from 0 to 65535.
std::optional<uint16_t> ParsePortText(std::string_view text);

class ILoginUi {
 public:
  virtual ~ILoginUi() = default;
  // Shows the login dialog with these texts and mode; gives what the administrator confirmed
  // (valid by ValidateLogin), or the mode kCancelled.
  virtual TLoginFields RunDialog(const TLoginFields& initial) = 0;
  // Shows the Error Log window with its whole text, which only ever grows during a run.
  virtual void ShowErrorLog(const std::string& text) = 0;
  // Whether to trust a server whose certificate was not seen before; an acceptance is pinned.
  virtual bool AcceptNewServer(const std::string& host_port, const std::string& fingerprint) = 0;
};

class IConnector {
 public:
  virtual ~IConnector() = default;
  // Connects in fields.mode; false when it failed, the reasons sent to the error hook.
  virtual bool Connect(const TLoginFields& fields) = 0;
};

// The console's registry: local and remote mode over the control connection, exclusive mode on
// the stores of the working folder. A new server's certificate is put to the interface.
class TDriversConnector : public IConnector {
 public:
  // `trust` names the known-servers file and the like; empty for the console's own.
  TDriversConnector(ILoginUi& ui, TrustSettings trust = {});
  bool Connect(const TLoginFields& fields) override;
  TRemoteDrivers& Drivers() { return drivers_; }

 private:
  TRemoteDrivers drivers_;
};

enum class TLoginOutcome { kConnected, kCancelled, kFailed };

// The login loop. The first pass takes the mode of the command line when it chose one; later
// passes, and every pass after a failure, show the dialog. A failure shows the Error Log with
// the lines the attempt reported (when `ask_again` is off, as for a screenshot, the loop ends
// with kFailed instead).
class TLoginLoop {
 public:
  TLoginLoop(ILoginUi& ui, IConnector& connector, TErrorLog& errors,
             std::string default_password = kDefaultLoginPassword);

  // What the dialog's password field offers (the console's setting).
  void SetDefaultPassword(std::string password);

  // The command line's choice; a remote target without a password takes it from
  // `environment_password` ($TELLWIN_PASSWORD), and without that the dialog is shown for it.
  void Preset(const TShellCommandLine& line, std::optional<std::string> environment_password);
  TLoginOutcome Run(bool ask_again = true);

  // The mode of the successful connection.
  TConnectionMode Mode() const { return mode_; }
  // Commands that need a running server are refused in exclusive mode.
  bool Exclusive() const { return mode_ == TConnectionMode::kExclusive; }
  // Files on the server machine can be named: exclusive or local mode.
  bool LocalOrExclusive() const {
    return mode_ == TConnectionMode::kExclusive || mode_ == TConnectionMode::kLocal;
  }
  // Everything the Error Log window has shown so far.
  const std::string& ErrorLogText() const { return log_text_; }
  // Moves the pending lines of the error log to the window's text.
  void TakePendingErrors();

 private:
  ILoginUi& ui_;
  IConnector& connector_;
  TErrorLog& errors_;
  TLoginFields defaults_;
  std::optional<TLoginFields> preset_;
  // The dialog's radio buttons keep their state from one showing to the next.
  TConnectionMode dialog_mode_ = TConnectionMode::kLocal;
  TConnectionMode mode_ = TConnectionMode::kCancelled;
  std::string log_text_;
};

}  // namespace quillon::shell

// Local and remote mode, over the control connection.
#include <cstdio>

#include "control/connection_text.h"
#include "tools/tellwinctl/errors.h"
#include "tools/tellwinctl/session.h"

#include "control/control_conn.h"
#include "control/remote_connect.h"
#include "control/run_jobs.h"
#include "control/server_trust.h"
#include "control/ssl_wrapper.h"
#include "foundation/secret.h"

namespace quillon::tellwinctl {

namespace {

// The password of remote mode: from the connection text, else the environment, else the
// terminal.
std::string RemotePassword(const TRemoteTarget& target, TConsoleIo& io) {
  // Order of sources: a password in the connection text, then the environment variable, then a
  // prompt on the terminal.
  if (target.password) return *target.password;
  if (io.getenv) {
    if (std::optional<std::string> value = io.getenv(kPasswordVariable)) return *value;
  }
  if (io.read_secret) {
    if (std::optional<std::string> value =
            io.read_secret("Password for " + target.user + "@" + target.host + ": ")) {
      return *value;
    }
  }
  // A prompt that returned nothing because of Ctrl-C is reported as an interruption, not as a
  // missing password.
  if (io.cancel != nullptr && io.cancel->load()) throw TInterrupted();
  throw TUsageError(std::string("no password: set ") + kPasswordVariable +
                    " or run the console on a terminal");
}

// Whether to trust a server whose certificate was not seen before.
TrustPrompt NewServerPrompt(const TCommandLine& line, TConsoleIo& io) {
  // With --accept-new-server unknown servers are trusted without asking; with no confirm callback
  // an empty prompt is returned.
  if (line.accept_new_server) return TServerTrust::AcceptNewServers();
  if (!io.confirm) return {};
  // The lambda holds a reference to io; the trust object that uses it lives only inside the
  // session's constructor.
  return [&io](const std::string& host_port, const std::string& fingerprint) {
    return io.confirm("The server " + host_port +
                      " is not known yet. Its certificate's SHA-256 fingerprint is\n  " +
                      fingerprint + "\nTrust it from now on?");
  };
}

class TControlSession : public TSession {
 public:
  TControlSession(const TCommandLine& line, TConsoleIo& io) {
    if (!line.min_tls.empty()) {
      // TlsVersionFromText gives 0 for any text it does not know; the minimum is set before
      // connecting.
      const int version = TlsVersionFromText(line.min_tls);
      if (version == 0) throw TUsageError("--min-tls takes 1.0, 1.1, 1.2 or 1.3");
      SetMinimumTlsVersion(version);
    }
    RemoteParams params;
    std::unique_ptr<TServerTrust> trust;
    TrustSettings settings;
    settings.ca_file = line.ca_file;
    settings.how_to_trust =
        "To trust it, compare the fingerprint with the server's and run again with "
        "--accept-new-server, or give --ca-file with the certificate of the authority that "
        "issued the server's";
    if (line.mode == TConnectionMode::kLocal) {
      // The server writes its connection parameters, and perhaps its certificate, into its own
      // folder; without the certificate the server is trusted as a remote one would be.
      folder_ = std::make_unique<TFolderSwitch>(line.folder.empty() ? "." : line.folder);
      params.use_local_params = true;
      trust = std::make_unique<TServerTrust>(
          TServerTrust::ForLocalServer({}, settings, NewServerPrompt(line, io)));
    } else {
      std::optional<TRemoteTarget> target = ParseRemoteTarget(line.remote);
      if (!target) {
        throw TUsageError(
            "invalid connection text for -remote: user[:password]@host:port is expected, with "
            "':' and '@' inside a value written %3A and %40");
      }
      params.host = target->host;
      params.port = target->port;
      params.user = target->user;
      params.password = RemotePassword(*target, io);
      trust = std::make_unique<TServerTrust>(settings, NewServerPrompt(line, io));
    }
    const bool connected = ConnectRemoteDrivers(drivers_, params, *trust);
    // The password is wiped right after the attempt, whether the connection worked or not.
    WipeAndClear(params.password);
    if (!connected) throw TCommandError("can't connect to the server");
  }
  // Ending the session closes the connection, which Execute relies on before a failure is
  // reported.
  ~TControlSession() override { drivers_.Disconnect(); }

  TDrivers& Drivers() override { return drivers_; }
  bool Exclusive() const override { return false; }
  bool ConnectionLost() const override {
    const auto* connection = dynamic_cast<const TControlConn*>(drivers_.Connection());
    // A connection of any other type, or none at all, counts as lost.
    return connection == nullptr || connection->Stopped();
  }

  bool RunJobs(TJobKind kind, const std::vector<uint32_t>& numbers, std::string& error) override {
    auto* channel = dynamic_cast<TControlChannel*>(drivers_.Connection());
    if (channel == nullptr) {
      error = "not connected to a running server";
      return false;
    }
    // Empty numbers run all jobs of the kind; any other kind than remote POP means the ETRN/ATRN
    // jobs.
    if (kind == TJobKind::kRemotePop) {
      return numbers.empty() ? RunAllRemotePopJobs(*channel, error)
                             : RunSelectedRemotePopJobs(*channel, numbers, error);
    }
    return numbers.empty() ? RunAllEtrnAtrnJobs(*channel, error)
                           : RunSelectedEtrnAtrnJobs(*channel, numbers, error);
  }

 private:
  // Declared before drivers_, so the folder switch is destroyed after the drivers, once the
  // connection is closed.
  std::unique_ptr<TFolderSwitch> folder_;
  TDrivers drivers_;
};

}  // namespace

std::unique_ptr<TSession> OpenControlSession(const TCommandLine& line, TConsoleIo& io) {
  return std::make_unique<TControlSession>(line, io);
}

}  // namespace quillon::tellwinctl

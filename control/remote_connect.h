#pragma once
// The connection sequence of local and remote computer mode: local parameters, control
// connection, TLS, trust, logon, then the driver list and the driver assignment, leaving the
// registry filled with the server's drivers and holding the connection.

#include <chrono>
#include <string>

#include "control/control_conn.h"
#include "control/server_trust.h"
#include "drivers/driver_registry.h"

namespace quillon {

inline constexpr int kDefaultControlPort = 11111;

struct RemoteParams {
  // Take host, port, user and password from the server's local parameters file in the current
  // folder instead of the fields below.
  bool use_local_params = false;
  std::string host;
  int port = kDefaultControlPort;
  std::string user;
  std::string password;
  std::chrono::milliseconds keep_alive_interval = TControlConn::kDefaultKeepAliveInterval;
};

// Clears the registry (stopping an old connection), then connects, logs on and fetches the
// drivers. True when all went well; otherwise the reason has gone to the error hook and the
// registry is empty, without a connection.
bool ConnectRemoteDrivers(TDrivers& drivers, const RemoteParams& params, TServerTrust& trust);

// The registry of the console: ConnectRemote runs ConnectRemoteDrivers. In local computer mode
// the server's certificate file in the current folder is the trusted certificate; in remote
// computer mode, and in local mode when the server left no certificate file, the settings and
// prompt given here decide.
class TRemoteDrivers : public TDrivers {
 public:
  explicit TRemoteDrivers(TrustSettings settings = {}, TrustPrompt prompt = {});

  bool ConnectRemote(bool use_local_params, const std::string& host, const std::string& password,
                     const std::string& user, int port) override;

  // The control connection while connected; nil otherwise.
  TControlConn* ControlConnection() const;

  void SetKeepAliveInterval(std::chrono::milliseconds interval) { keep_alive_ = interval; }

 private:
  TrustSettings settings_;
  TrustPrompt prompt_;
  std::chrono::milliseconds keep_alive_ = TControlConn::kDefaultKeepAliveInterval;
};

}  // namespace quillon

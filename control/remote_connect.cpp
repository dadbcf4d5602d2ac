/*
 * Connects the driver registry to a control server and wraps that for the console.
 * ConnectRemoteDrivers leaves direct mode and drops any old connection. It then takes the
 * credentials from the parameters or from the local parameters file, opens the TLS connection
 * under the trust policy, and hands it to the registry. Only after that does it log on and fetch
 * the drivers. A failure after the handover disconnects again. TRemoteDrivers builds the
 * parameters and the trust policy from its own settings, prompt and keep-alive interval.
 */
#include "control/remote_connect.h"

#include <cerrno>
#include <memory>
#include <utility>

#include "control/local_params.h"
#include "drivers/driver_hooks.h"
#include "drivers/remote_exchanges.h"
#include "foundation/secret.h"

namespace quillon {

namespace {

// The driver list (81), then the driver assignment (82); each reports its own failure.
bool FetchRemoteDrivers(TDrivers& drivers, TControlChannel& channel) {
  // The assignment is fetched only once the list has arrived.
  return FetchDriverList(drivers, channel) && FetchDriverAssignment(drivers, channel);
}

}  // namespace

bool ConnectRemoteDrivers(TDrivers& drivers, const RemoteParams& params, TServerTrust& trust) {
  SetDirectMode(false);
  drivers.Disconnect();

  std::string host = params.host;
  int port = params.port;
  std::string user = params.user;
  std::string password = params.password;
  WipeOnExit wipe_password(password);
  // In this mode, all four values come from the file and the fields passed in are ignored.
  if (params.use_local_params) {
    TLocalConnParams local;
    std::string error;
    if (!ReadLocalConnParams(local, error)) {
      ReportToErrorHook(error);
      return false;
    }
    host = local.host;
    port = local.port;
    user = local.user;
    password = local.password;
  }

  auto connection = std::make_unique<TControlConn>();
  connection->SetKeepAliveInterval(params.keep_alive_interval);
  std::string error;
  // Connect runs only after InitTls succeeds, and both fill error on failure.
  if (!connection->InitTls(error) || !connection->Connect(host, port, trust, error)) {
    // A server that is killed leaves its parameters behind; nothing listens on their port then.
    if (params.use_local_params && connection->ConnectError() == ECONNREFUSED) {
      error = "The server is not running: its connection parameters (" + LocalConnParamsPath() +
              ") are left from an earlier run, and nothing answers on " + host + ":" +
              std::to_string(port) + ".";
    }
    ReportToErrorHook(error);
    return false;
  }
  // The reference is taken before the move, which empties connection; the registry keeps the
  // object alive.
  TControlConn& channel = *connection;
  drivers.SetConnection(std::move(connection));

  if (!channel.Logon(user, password) || !FetchRemoteDrivers(drivers, channel)) {
    // The registry now owns the connection, so this drop is needed to leave nothing connected
    // after a failed logon or fetch.
    drivers.Disconnect();
    return false;
  }
  return true;
}

TRemoteDrivers::TRemoteDrivers(TrustSettings settings, TrustPrompt prompt)
    : settings_(std::move(settings)), prompt_(std::move(prompt)) {}

bool TRemoteDrivers::ConnectRemote(bool use_local_params, const std::string& host,
                                   const std::string& password, const std::string& user, int port) {
  RemoteParams params;
  params.use_local_params = use_local_params;
  params.host = host;
  params.port = port;
  params.user = user;
  params.password = password;
  params.keep_alive_interval = keep_alive_;
  // Local mode pins the certificate file in the current folder when the server left one; otherwise
  // the stored settings and prompt decide.
  TServerTrust trust = use_local_params ? TServerTrust::ForLocalServer({}, settings_, prompt_)
                                        : TServerTrust(settings_, prompt_);
  bool connected = ConnectRemoteDrivers(*this, params, trust);
  // The password copy in params is passed to Wipe whether the connection succeeded or not.
  Wipe(params.password);
  return connected;
}

TControlConn* TRemoteDrivers::ControlConnection() const {
  // Null when there is no connection or it is not a TControlConn.
  return dynamic_cast<TControlConn*>(Connection());
}

}  // namespace quillon

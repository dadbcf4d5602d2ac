#pragma once
// The control port: a TCP listener whose connections speak TLS and carry the packets of the
// control protocol. Each connection is served on its own thread by one control session; a
// payload announced above the protocol's limit ends the connection. The fault plan changes
// replies on their way out.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "control/socket_wrapper.h"
#include "control/ssl_wrapper.h"
#include "standins/server/server_log.h"
#include "standins/server/server_session.h"
#include "standins/server/server_stores.h"

#include "fault_plan.h"

namespace quillon::server {

struct TListenerOptions {
  // A dotted IPv4 address; "0.0.0.0" listens on every address.
  std::string bind_address = "127.0.0.1";
  // 0 lets the system choose.
  uint16_t port = 11111;
  // Connections that have logged on, and connections that have not (TLS handshake and logon
  // under way) are limited apart, so that connections that never log on cannot take the places
  // of administrators. When the connections without a logon are at their limit, a new one takes
  // the place of the oldest, so that a console that logs on at once always gets in.
  size_t max_sessions = 64;
  size_t max_pending = 16;
  // The TLS handshake and the logon together must be done within this time from the accept,
  // however slowly their bytes come.
  std::chrono::milliseconds logon_deadline{std::chrono::seconds(60)};
  // A logged-on console sends a keep-alive every ten minutes; silence well beyond that ends it.
  std::chrono::seconds idle_timeout{1800};
  // A wrong logon proof is answered after this wait, which slows the guessing of passwords.
  std::chrono::milliseconds invalid_auth_delay{std::chrono::seconds(5)};
  TSessionOptions session;
  TFaultPlan faults;
};

class TControlListener {
 public:
  // The server context is shared by all connections and must outlive the listener.
  TControlListener(TServerStores& stores, TServerLog& log, TSSLContext& context,
                   TListenerOptions options);
  ~TControlListener();
  TControlListener(const TControlListener&) = delete;
  TControlListener& operator=(const TControlListener&) = delete;

  // Binds, listens and starts accepting. Throws std::runtime_error.
  void Start();
  // Stops accepting, ends every connection and waits for their threads.
  void Stop();

  // The port listened on (the chosen one when 0 was asked for).
  uint16_t Port() const { return port_; }
  // The address listened on, in network byte order; 0 for every address.
  uint32_t Address() const { return address_; }

 private:
  struct Connection {
    std::unique_ptr<TSocketWrapper> socket;
    std::string peer;
    std::thread thread;
    std::atomic<bool> done{false};
    // Under connections_lock_:
    std::chrono::steady_clock::time_point deadline;
    bool logged_on = false;
    // Shut down by the listener, for this reason.
    std::optional<std::string> cut;
  };

  void AcceptLoop();
  // Cuts the connections whose logon deadline has passed, until the listener stops.
  void WatchDeadlines();
  // Makes room for a new connection, cutting the oldest one without a logon when they are at
  // their limit; false when there is none to make. Call with connections_lock_ held.
  bool MakeRoom();
  // Shuts the connection down; its thread then ends it. Call with connections_lock_ held.
  void Cut(Connection& connection, std::string reason);
  // Lets a connection whose logon succeeded become a session; false when the sessions are at
  // their limit or the connection was cut.
  bool Admit(Connection& connection);
  void Serve(Connection& connection);
  // Adds the replies of one request, with the faults that apply, to `out`, and writes what it
  // holds unless `more_waiting` (another request has arrived) and it is still small; it also
  // writes whenever it has grown to about one TLS record. False when the connection must end.
  bool SendReplies(TRealSSL& ssl, int32_t request_code, std::vector<TReplyPacket>& replies,
                   std::vector<uint8_t>& out, bool more_waiting);
  void CloseConnection(Connection& connection);
  void ReapFinished();
  // Waits, waking early when the listener stops.
  void Pause(std::chrono::milliseconds time);

  TServerStores& stores_;
  TServerLog& log_;
  TSSLContext& context_;
  const TListenerOptions options_;

  std::unique_ptr<TSocketWrapper> listener_;
  uint16_t port_ = 0;
  uint32_t address_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;
  std::mutex connections_lock_;
  std::list<std::unique_ptr<Connection>> connections_;
  std::thread watch_thread_;
  std::condition_variable watch_wake_;
  std::mutex pause_lock_;
  std::condition_variable pause_wake_;
};

}  // namespace quillon::server

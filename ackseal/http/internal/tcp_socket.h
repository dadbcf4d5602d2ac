#pragma once
// A TCP connection with bounded waits: the name lookup runs on a helper thread, connecting does
// not block, and every read and write waits for readiness up to the socket's time-out, the
// deadline of the whole exchange or the cancel event, whichever comes first. A wait that ends
// without readiness is a failure.

#include <sys/socket.h>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ackseal/http/cancel_event.h"

namespace quillon::ackseal {

using SteadyTime = std::chrono::steady_clock::time_point;

struct SocketLimits {
  // Each wait for readiness; 0 waits without limit.
  int timeout_seconds = 0;
  // The name lookup; 0 waits without limit.
  int lookup_timeout_seconds = 0;
  // No wait goes past this moment; the default is no deadline.
  SteadyTime deadline = SteadyTime::max();
};

struct ResolvedAddress {
  sockaddr_storage address{};
  socklen_t length = 0;
};

// Resolves host with the system resolver. Numeric addresses and "localhost" are resolved here;
// other names on a helper thread, which a time-out or the cancel event abandons (it ends on its
// own and frees what it holds). An empty result is a failure, described in error.
std::vector<ResolvedAddress> ResolveHost(const std::string& host, int port,
                                         const SocketLimits& limits, const TCancelEvent* cancel,
                                         std::string& error);

class TSocket {
 public:
  TSocket(SocketLimits limits, std::shared_ptr<TCancelEvent> cancel);
  ~TSocket();
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;

  // Tries each address of host in turn.
  bool Connect(const std::string& host, int port);
  // True when every byte was written.
  bool SendAll(std::string_view bytes);
  // The number of bytes read (at most size), 0 when the peer closed the connection, -1 on an
  // error, a time-out or cancellation.
  int64_t Receive(char* buffer, size_t size);
  void Close();

  // Why the last operation failed ("timed out", "cancelled", or the system's text).
  const std::string& LastError() const { return error_; }

 private:
  // Waits for events on the socket; false (with the reason kept) on time-out or cancellation.
  bool Wait(short events);

  SocketLimits limits_;
  std::shared_ptr<TCancelEvent> cancel_;
  int fd_ = -1;
  std::string error_;
};

}  // namespace quillon::ackseal

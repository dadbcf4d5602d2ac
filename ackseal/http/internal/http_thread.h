#pragma once
// One HTTP exchange on a worker thread: connect (directly or to the proxy), send the request,
// read the reply header, answer the proxy's 407 challenges, and collect the body by content
// length, by chunks or until the connection closes.

#include <atomic>
#include <memory>
#include <thread>

#include "ackseal/http/cancel_event.h"
#include "ackseal/http/http_request.h"
#include "ackseal/http/http_settings.h"
#include "ackseal/http/proxy_authenticate.h"
#include "ackseal/http/reply_header.h"

#include "tcp_socket.h"

namespace quillon {
class TStream;
}

namespace quillon::ackseal {

class IHttpLog;
class TBodyCollectorAbstract;

enum class HttpState : int {
  Created = 0,
  Failed = 1,
  ReplyNotUnderstood = 2,
  ServerError = 3,
  BodyNotStored = 4,
  Terminated = 5,
  Connecting = 6,
  Sending = 7,
  ReceivingHeader = 8,
  ReceivingBody = 9,
  BodyIncomplete = 10,
  Done = 11,
};

class THTTPThread {
 public:
  // The request is copied; output (may be null to drop the body) must outlive the thread. The
  // log sink may be null. A given cancel event is shared, so one event can stop several
  // exchanges.
  THTTPThread(const THttpRequest& request, TStream* output, const HttpTransportSettings& settings,
              IHttpLog* log, ProxyAuthSources sources = {},
              std::shared_ptr<TCancelEvent> cancel = nullptr);
  // Terminates a running exchange and waits for it.
  ~THTTPThread();
  THTTPThread(const THTTPThread&) = delete;
  THTTPThread& operator=(const THTTPThread&) = delete;

  void Start();
  // Asks the exchange to stop: every wait ends and the state becomes Terminated. Thread-safe.
  void Terminate();
  void WaitFor();
  // Runs the exchange on the calling thread instead.
  void Execute();

  HttpState State() const { return state_.load(); }
  // The request as last sent (absolute path when through a proxy).
  const THttpRequest& Request() const { return request_; }

 private:
  void DoExecute();
  bool ConnectAndPrepare();
  // Sends the request and reads the reply header into collector_; false after a logged failure.
  bool SendAndReadHeader();
  // Collects the body into output (null drops it). final marks the reply the caller wanted.
  bool CollectBody(TStream* output, bool final);
  bool UseProxy() const;
  void SetState(HttpState state) { state_.store(state); }
  void LogSocket(const char* place);

  THttpRequest request_;
  TStream* output_;
  HttpTransportSettings settings_;
  IHttpLog* log_;
  ProxyAuthContext auth_context_;
  std::shared_ptr<TCancelEvent> cancel_;
  std::atomic<HttpState> state_{HttpState::Created};
  std::atomic<bool> terminated_{false};
  std::unique_ptr<TSocket> socket_;
  std::unique_ptr<TCollector> collector_;
  std::unique_ptr<TProxyAuthenticateAbstract> authenticator_;
  bool proxy_connection_added_ = false;
  SteadyTime deadline_ = SteadyTime::max();
  std::thread thread_;
};

}  // namespace quillon::ackseal

/*
 * Runs one HTTP exchange, on its own thread or on the caller's, and publishes progress through an
 * atomic state that another thread can poll. Execute fixes the exchange deadline and calls
 * DoExecute. DoExecute loops over ConnectAndPrepare and SendAndReadHeader, and on a 407 from an
 * answered proxy runs another round on the same connection or a new one. The reply that ends the
 * loop is either refused or passed to CollectBody. socket_ and collector_ are replaced for each
 * connection and each reply, and the deadline and cancel event reach every socket wait through
 * SocketLimits.
 */
#include "http_thread.h"

#include <algorithm>
#include <exception>

#include "ackseal/http/body_collector.h"
#include "ackseal/http/http_log.h"
#include "ackseal/http/proxy_auth_choice.h"
#include "foundation/secret.h"

namespace quillon::ackseal {
namespace {

constexpr const char* kExecute = "THTTPThread.Execute";
constexpr const char* kDoExecute = "THTTPThread.DoExecute";
constexpr const char* kCollectBody = "THTTPThread.DoExecute.CollectBody";
constexpr size_t kReadSize = 8192;

}  // namespace

// Without a given cancel event a private one is made, so cancel_ is never null for the sockets or
// for Terminate.
THTTPThread::THTTPThread(const THttpRequest& request, TStream* output,
                         const HttpTransportSettings& settings, IHttpLog* log,
                         ProxyAuthSources sources, std::shared_ptr<TCancelEvent> cancel)
    : request_(request),
      output_(output),
      settings_(settings),
      log_(log),
      cancel_(cancel ? std::move(cancel) : std::make_shared<TCancelEvent>()) {
  auth_context_.credentials = settings.credentials;
  auth_context_.sources = std::move(sources);
  auth_context_.log = log;
}

THTTPThread::~THTTPThread() {
  // Terminating before the join keeps the destructor from sitting out a long network wait.
  if (thread_.joinable()) {
    Terminate();
    thread_.join();
  }
}

void THTTPThread::Start() {
  // A thread already started, even one that has finished but is not yet joined, is not started
  // again.
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Execute(); });
}

void THTTPThread::Terminate() {
  terminated_.store(true);
  cancel_->Set();
}

void THTTPThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

bool THTTPThread::UseProxy() const {
  return settings_.proxy.enabled && !settings_.proxy.host.empty();
}

void THTTPThread::LogSocket(const char* place) {
  if (socket_ && !socket_->LastError().empty())
    LogTo(log_, place, "Socket: " + socket_->LastError());
}

void THTTPThread::Execute() {
  LogTo(log_, kExecute, "HTTP thread started...");
  try {
    // The deadline is fixed once per exchange, so every 407 round and reconnect shares it; 0
    // leaves it at SteadyTime::max().
    if (settings_.exchange_timeout_seconds > 0) {
      deadline_ = std::chrono::steady_clock::now() +
                  std::chrono::seconds(settings_.exchange_timeout_seconds);
    }
    DoExecute();
  } catch (const std::exception& e) {
    LogTo(log_, kExecute, std::string("Exception: ") + e.what());
    SetState(HttpState::Failed);
  } catch (...) {
    LogTo(log_, kExecute, "Exception: unknown");
    SetState(HttpState::Failed);
  }
  socket_.reset();
  LogTo(log_, kExecute, "HTTP thread finished");
  // Termination overrides whatever state the exchange reached, Done included.
  if (terminated_.load()) SetState(HttpState::Terminated);
}

bool THTTPThread::ConnectAndPrepare() {
  SocketLimits limits;
  limits.timeout_seconds = request_.timeout;
  limits.lookup_timeout_seconds = settings_.lookup_timeout_seconds;
  limits.deadline = deadline_;
  socket_ = std::make_unique<TSocket>(limits, cancel_);
  SetState(HttpState::Connecting);
  if (UseProxy()) {
    if (!socket_->Connect(settings_.proxy.host, settings_.proxy.port)) {
      LogTo(log_, kDoExecute, "Failed to connect to proxy");
      LogSocket(kDoExecute);
      SetState(HttpState::Failed);
      return false;
    }
    MakePathAbsolute(request_);
    // request_ keeps its headers across rounds, so the flag stops a reconnect after a 407 from
    // adding the header twice.
    if (!proxy_connection_added_) {
      request_.AddHeader(settings_.proxy.authentication ? "Proxy-Connection: keep-alive"
                                                        : "Proxy-Connection: close");
      proxy_connection_added_ = true;
    }
    return true;
  }
  // Port 0 means the URL named none, so the HTTP default 80 is used.
  if (!socket_->Connect(request_.host, request_.port != 0 ? request_.port : 80)) {
    LogTo(log_, kDoExecute, "Failed to connect to server");
    LogSocket(kDoExecute);
    SetState(HttpState::Failed);
    return false;
  }
  return true;
}

bool THTTPThread::SendAndReadHeader() {
  SetState(HttpState::Sending);
  // Credentials go only to the configured proxy, and only when it is to be answered.
  std::string authorization;
  if (authenticator_ && UseProxy() && settings_.proxy.authentication) {
    authorization = authenticator_->GetAuthorization(request_);
  }
  std::string head = FormatRequestHead(request_, settings_.proxy.authentication, authorization);
  // The authorization and the head both hold credential text, so each is wiped as soon as it is no
  // longer needed.
  WipeAndClear(authorization);
  bool sent;
  // A body of up to 4096 bytes travels in the same send as the head; 4097 bytes or more go in a
  // second send.
  if (request_.body.size() < kSingleSendBodyLimit) {
    head += request_.body;
    sent = socket_->SendAll(head);
  } else {
    sent = socket_->SendAll(head) && socket_->SendAll(request_.body);
  }
  WipeAndClear(head);
  if (!sent) {
    LogTo(log_, kDoExecute, "Failed to tranfer request");
    LogSocket(kDoExecute);
    SetState(HttpState::Failed);
    return false;
  }

  SetState(HttpState::ReceivingHeader);
  collector_ = std::make_unique<TCollector>(settings_.max_header_size);
  char buffer[kReadSize];
  while (true) {
    const int64_t n = socket_->Receive(buffer, sizeof(buffer));
    // 0 counts as failure too: the peer closed before the header was complete.
    if (n <= 0) {
      LogTo(log_, kDoExecute, "Failed to read from socket");
      LogSocket(kDoExecute);
      SetState(HttpState::Failed);
      return false;
    }
    const TCollector::Result result = collector_->Feed(std::string_view(buffer, size_t(n)));
    if (result == TCollector::Result::Rejected) {
      LogTo(log_, kDoExecute, "Failed to collect server reply (invalid format)");
      SetState(HttpState::ReplyNotUnderstood);
      return false;
    }
    // Bytes read past the header stay in the collector as BodyBytes for CollectBody.
    if (result == TCollector::Result::Complete) return true;
  }
}

void THTTPThread::DoExecute() {
  // Only an enabled proxy with authentication on has its 407 answered; any other 407 falls through
  // to the server-error path.
  const bool answer_proxy = UseProxy() && settings_.proxy.authentication;
  int auth_rounds = 0;
  bool connect = true;
  while (true) {
    if (terminated_.load()) return;
    if (connect && !ConnectAndPrepare()) return;
    if (!SendAndReadHeader()) return;

    if (collector_->StatusCode() == "407" && answer_proxy) {
      bool handled = false;
      // With max_auth_rounds 4, rounds 0 to 3 are answered; a fifth 407 is logged and ends as
      // ServerError below.
      if (auth_rounds < settings_.max_auth_rounds) {
        handled = HandleProxyAuthenticate(collector_->Header().proxy_authenticate, authenticator_,
                                          auth_context_);
      } else {
        LogTo(
            log_, kDoExecute,
            "Proxy still asks for authentication after " + std::to_string(auth_rounds) + " rounds");
      }
      if (handled) {
        ++auth_rounds;
        const TEntityHeader& header = collector_->Header();
        // A body that ends with the connection leaves nothing to reuse.
        const bool delimited = header.Chunked() || header.has_content_length;
        // A connection without keep-alive, or with a body ended only by closing, cannot carry the
        // next request, so the loop reconnects.
        if (!header.KeepAlive() || !delimited) {
          socket_.reset();
          connect = true;
          continue;
        }
        // The 407 body is read and dropped so the next request on this connection starts at a
        // fresh reply.
        if (!CollectBody(nullptr, false)) return;
        connect = false;
        continue;
      }
      LogTo(log_, kDoExecute, "Failed to authenticate on proxy");
    }
    if (collector_->StatusCode() != "200") {
      LogTo(log_, kDoExecute, "Server reports error: " + collector_->StatusLine());
      SetState(HttpState::ServerError);
      return;
    }
    CollectBody(output_, true);
    return;
  }
}

bool THTTPThread::CollectBody(TStream* output, bool final) {
  const TEntityHeader& header = collector_->Header();
  std::unique_ptr<TBodyCollectorAbstract> body = MakeBodyCollector(header, settings_.max_body_size);
  if (!body->SetHeader(header)) {
    LogTo(log_, kCollectBody, "Failed to BodyCollector.SetHeader(EntityHeader)");
    SetState(HttpState::ReplyNotUnderstood);
    return false;
  }
  int error = 0;
  bool finished = false;
  // The bytes read along with the header are fed first; they may already complete the body.
  if (!body->TransferBody(collector_->BodyBytes(), error, finished, output)) {
    LogTo(log_, kCollectBody, "Failed to BodyCollector.TransferBody(...)");
    // The collector's error number is taken directly as the HttpState.
    SetState(static_cast<HttpState>(error));
    return false;
  }
  SetState(HttpState::ReceivingBody);
  char buffer[kReadSize];
  while (!finished) {
    size_t size = sizeof(buffer);
    // With a known size, reads never pass the body's end, so the next reply on a kept connection
    // is not consumed. For example, expected 10000 and received 9000 gives a read of at most 1000.
    // The clamp to at least 1 keeps the size non-zero.
    if (body->ExpectedSize() != kUnknownBodySize) {
      const int64_t left = body->ExpectedSize() - body->Received();
      size = size_t(std::clamp<int64_t>(left, 1, int64_t(sizeof(buffer))));
    }
    const int64_t n = socket_->Receive(buffer, size);
    if (n < 0) {
      LogTo(log_, kCollectBody, "Failed to read from socket");
      LogSocket(kCollectBody);
      SetState(HttpState::Failed);
      return false;
    }
    // A close completes the body only when the collector says the body ends with the connection;
    // otherwise it is reported as incomplete.
    if (n == 0) {
      finished = body->EndsWithConnection();
      break;
    }
    if (!body->TransferBody(std::string_view(buffer, size_t(n)), error, finished, output)) {
      LogTo(log_, kCollectBody, "Failed to BodyCollector.TransferBody(@fbuf, ...)");
      SetState(static_cast<HttpState>(error));
      return false;
    }
  }
  if (!finished) {
    LogTo(log_, kCollectBody, "Finished incomplete");
    SetState(HttpState::BodyIncomplete);
    return false;
  }
  // A drained 407 body returns true without changing the state.
  if (final) SetState(HttpState::Done);
  return true;
}

}  // namespace quillon::ackseal

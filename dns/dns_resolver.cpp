/*
 * Carries out DNS queries over one shared UDP socket and, for truncated replies, over a new TCP
 * connection per server. Start builds an Engine holding the socket, an eventfd that wakes every
 * blocked wait, and the table of pending queries. Query takes a shared reference to that engine,
 * registers an id, sends the datagram and waits while one waiting query at a time reads the socket
 * through Engine::Receive and hands datagrams to the table. Stop detaches the engine and makes the
 * eventfd readable, so waits end, while queries still running keep the engine and its descriptors
 * alive until they return.
 */
#include "dns/dns_resolver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "dns/pending_queries.h"
#include "foundation/error_log.h"
#include "foundation/ipv4.h"
#include "socket_address.h"

namespace quillon::dns {
namespace {

using Clock = std::chrono::steady_clock;

// Text longer than 127 characters is cut off by snprintf; the pattern takes at most two integers.
std::string Format(const char* pattern, int a, int b = 0) {
  char text[128];
  std::snprintf(text, sizeof(text), pattern, a, b);
  return text;
}

// Waits until the socket is ready for the events, the deadline passes or the wake descriptor
// becomes readable (the resolver stops). True when the socket is ready.
bool WaitReady(int socket, short events, int wake, Clock::time_point deadline) {
  // The remaining time is recomputed after each EINTR, so interrupted polls never stretch the wait
  // past the deadline.
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fds[2] = {{socket, events, 0}, {wake, POLLIN, 0}};
    const int ready = poll(fds, wake >= 0 ? 2 : 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    // A timeout, a poll error or a readable wake descriptor all end the wait as not ready, even
    // when the socket became ready in the same call.
    if (ready <= 0 || fds[1].revents != 0) return false;
    return fds[0].revents != 0;
  }
}

// A TCP connection to the server, or -1.
int ConnectTcp(uint32_t server, uint16_t port, int wake, Clock::time_point deadline) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket < 0) return -1;
  const sockaddr_in address = SocketAddress(server, port);
  if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
    return socket;
  }
  int error = errno;
  // A non-blocking connect usually reports EINPROGRESS; writability then means it finished, and
  // SO_ERROR tells whether it succeeded.
  if (error == EINPROGRESS && WaitReady(socket, POLLOUT, wake, deadline)) {
    socklen_t length = sizeof(error);
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
      return socket;
    }
  }
  close(socket);
  return -1;
}

bool WriteAll(int socket, const uint8_t* data, size_t size, int wake, Clock::time_point deadline) {
  while (size > 0) {
    // MSG_NOSIGNAL keeps a peer that closed the connection from raising SIGPIPE; the send fails
    // with an error instead.
    const ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
    if (sent > 0) {
      data += sent;
      size -= static_cast<size_t>(sent);
    } else if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitReady(socket, POLLOUT, wake, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool ReadAll(int socket, uint8_t* data, size_t size, int wake, Clock::time_point deadline) {
  while (size > 0) {
    // A zero return means the server closed the connection before size bytes came, which ends the
    // read as failed.
    const ssize_t got = recv(socket, data, size, 0);
    if (got > 0) {
      data += got;
      size -= static_cast<size_t>(got);
    } else if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (!WaitReady(socket, POLLIN, wake, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

// The result a reply's RCODE gives; for RCODE 0 the reply must parse whole.
TQueryResult FromReply(std::vector<uint8_t> datagram, uint32_t server, bool over_udp) {
  // Every reply reaching here holds at least a header: UDP ones were filtered by length in
  // Receive, and TCP ones passed AnswersQuery, which compares their id.
  const TDnsHeader header = *ReadHeader(datagram);
  switch (header.Rcode()) {
    case 0: {
      std::shared_ptr<const TDnsAnswer> answer = TDnsAnswer::Parse(std::move(datagram), server);
      // Over UDP a non-truncated reply was already parsed whole in TPendingQueries::Offer, so this
      // failure arises from TCP replies.
      if (!answer) return {kTcpBadReply, nullptr};
      return {kAnswered, std::move(answer)};
    }
    case 1:
      return {kFormatError, nullptr};
    case 2:
      return {kServerFailure, nullptr};
    case 3: {
      // Example: RCODE 3 over UDP with RD and RA both set counts as authoritative even without AA;
      // over TCP only AA does.
      const bool recursive = over_udp && header.RecursionDesired() && header.RecursionAvailable();
      return {header.Authoritative() || recursive ? kNoSuchNameAuthoritative : kNoSuchName,
              nullptr};
    }
    case 4:
      return {kNotImplemented, nullptr};
    case 5:
      return {kRefused, nullptr};
    default:
      return {kOtherRcode, nullptr};
  }
}

}  // namespace

struct TDnsResolver::Engine {
  ~Engine() {
    if (socket >= 0) close(socket);
    if (wake >= 0) close(wake);
  }

  // Run by one waiting query at a time: waits until the deadline for datagrams, then offers up to
  // a bounded number of them so that a flood cannot hold the reader past its own deadline.
  void Receive(Clock::time_point deadline) {
    if (!WaitReady(socket, POLLIN, wake, deadline)) return;
    uint8_t buffer[kMaxUdpMessage];
    // At most 64 datagrams per call, EINTR retries included, before control returns to Wait to
    // check its reply and deadline.
    for (int taken = 0; taken < 64; ++taken) {
      sockaddr_in from{};
      socklen_t length = sizeof(from);
      // MSG_TRUNC gives a datagram's whole length: one longer than the buffer is no reply.
      const ssize_t got = recvfrom(socket, buffer, sizeof(buffer), MSG_TRUNC | MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &length);
      // EAGAIN ends the call once the queue is drained; Wait then calls again if its reply has not
      // come.
      if (got < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN) {
          // A lasting socket error: pause rather than spin, still ending on stop or deadline.
          WaitReady(wake, POLLIN, -1, std::min(deadline, Clock::now() + kErrorPause));
        }
        return;
      }
      // A result above the buffer size means MSG_TRUNC reported a longer datagram that was cut
      // off; datagrams from any port but the configured server port are dropped as well.
      if (got < static_cast<ssize_t>(kHeaderSize) || got > static_cast<ssize_t>(sizeof(buffer)) ||
          ntohs(from.sin_port) != server_port.load()) {
        continue;
      }
      // Offer itself checks the id, the sender, the question and the parse, and ignores datagrams
      // for no pending query.
      pending.Offer(std::span<const uint8_t>(buffer, static_cast<size_t>(got)),
                    LoadIpv4(reinterpret_cast<const uint8_t*>(&from.sin_addr)));
    }
  }

  void Close() {
    pending.Close();
    const uint64_t one = 1;
    // Writing 1 makes the eventfd readable, and nothing here reads it back, so every later
    // WaitReady with this wake descriptor returns at once.
    if (write(wake, &one, sizeof(one)) < 0) {
      // An eventfd write fails only when its counter is full, which means it is readable anyway.
    }
  }

  static constexpr std::chrono::milliseconds kErrorPause{500};

  int socket = -1;
  // Readable once the resolver stops: wakes the query reading the socket and every TCP exchange.
  int wake = -1;
  std::atomic<uint16_t> server_port{53};
  TPendingQueries pending;
};

TDnsResolver::TDnsResolver() = default;

TDnsResolver::~TDnsResolver() {
  Stop();
}

TStartStatus TDnsResolver::Start(uint16_t local_port) {
  // Any running engine is detached and closed first, so queries on the old engine end while new
  // ones use the new socket.
  Stop();
  TStartStatus status;
  auto engine = std::make_shared<Engine>();
  engine->socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  engine->wake = eventfd(0, EFD_CLOEXEC);
  if (engine->socket < 0 || engine->wake < 0) {
    status.error = Format("Can't create UDP DNS socket. ErrCode %d", errno);
    ErrorLog().Append(status.error);
    return status;
  }
  const sockaddr_in any = SocketAddress(0, local_port);
  if (bind(engine->socket, reinterpret_cast<const sockaddr*>(&any), sizeof(any)) != 0) {
    status.port_busy = errno == EADDRINUSE;
    status.error = Format("Can't bind UDP DNS socket to port %d. ErrCode %d", local_port, errno);
    ErrorLog().Append(status.error);
    return status;
  }
  sockaddr_in bound{};
  socklen_t length = sizeof(bound);
  // getsockname reports the port actually bound, which differs from local_port only when it was 0.
  getsockname(engine->socket, reinterpret_cast<sockaddr*>(&bound), &length);
  status.local_port = ntohs(bound.sin_port);
  status.started = true;

  std::lock_guard lock(mutex_);
  // The server port is copied under the same lock that publishes engine_, so a concurrent
  // SetSettings cannot be lost between the two.
  engine->server_port = settings_.server_port;
  engine_ = std::move(engine);
  return status;
}

void TDnsResolver::Stop() {
  std::shared_ptr<Engine> engine;
  {
    std::lock_guard lock(mutex_);
    engine = std::move(engine_);
  }
  if (!engine) return;
  engine->Close();
  // Queries still running hold the engine; its socket closes when the last of them ends.
}

bool TDnsResolver::Running() const {
  return Current() != nullptr;
}

void TDnsResolver::SetSettings(const TResolverSettings& settings) {
  std::lock_guard lock(mutex_);
  settings_ = settings;
  if (engine_) engine_->server_port = settings.server_port;
}

TResolverSettings TDnsResolver::Settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

std::shared_ptr<TDnsResolver::Engine> TDnsResolver::Current() const {
  std::lock_guard lock(mutex_);
  return engine_;
}

TQueryResult TDnsResolver::Query(const std::shared_ptr<TNameServerList>& servers,
                                 std::string_view name, uint16_t type) {
  if (!servers || servers->Servers().empty()) return {kNoServers, nullptr};
  std::optional<std::vector<uint8_t>> query = BuildQuery(name, type);
  if (!query) return {kInvalidName, nullptr};
  const TResolverSettings settings = Settings();
  const std::shared_ptr<Engine> engine = Current();
  // A name is at most 255 bytes, so every query fits into a datagram: TCP is needed only when a
  // reply does not.
  if (!engine) return {kNoAnswer, nullptr};
  // Add stamps the chosen id into query, so every send below carries it.
  const std::optional<uint16_t> id = engine->pending.Add(servers, *query);
  if (!id) return {kNoFreeId, nullptr};

  std::optional<TUdpReply> reply;
  // Example: tries 3 and timeout 5000 ms allow at most three sends and about 15 seconds of
  // waiting; a try whose sends all fail costs no wait.
  for (int attempt = 0; attempt < settings.tries && !reply; ++attempt) {
    // One server per try: the next one is asked only when sending to this one fails.
    bool sent = false;
    for (const uint32_t server : servers->Servers()) {
      // The server is recorded before sending, so Offer accepts a reply that arrives before sendto
      // returns.
      engine->pending.NoteSent(*id, server);
      const sockaddr_in to = SocketAddress(server, settings.server_port);
      if (sendto(engine->socket, query->data(), query->size(), 0,
                 reinterpret_cast<const sockaddr*>(&to),
                 sizeof(to)) == static_cast<ssize_t>(query->size())) {
        sent = true;
        break;
      }
    }
    if (!sent) continue;
    reply =
        engine->pending.Wait(*id, std::chrono::milliseconds(settings.timeout_ms),
                             [&engine](Clock::time_point deadline) { engine->Receive(deadline); });
    // After Stop no further try is made, and Wait has already dropped any reply that came.
    if (engine->pending.Closed()) break;
  }
  // The slot is removed on every path after Add, so its id can be reused and late replies to it
  // are ignored.
  engine->pending.Remove(*id);
  if (!reply) return {kNoAnswer, nullptr};
  // A truncated reply is not parsed; the question is asked again over TCP, starting from the first
  // server in the list, whichever server sent it.
  if (ReadHeader(reply->datagram)->Truncated()) {
    return QueryOverTcp(servers, *query, settings, engine);
  }
  return FromReply(std::move(reply->datagram), reply->server, true);
}

TQueryResult TDnsResolver::QueryOverTcp(const std::shared_ptr<TNameServerList>& servers,
                                        const std::vector<uint8_t>& query,
                                        const TResolverSettings& settings,
                                        const std::shared_ptr<Engine>& engine) {
  bool connected = false;
  for (const uint32_t server : servers->Servers()) {
    if (engine->pending.Closed()) break;
    // Each server gets its own timeout for connecting, writing and reading together.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(settings.timeout_ms);
    const int socket = ConnectTcp(server, settings.server_port, engine->wake, deadline);
    if (socket < 0) continue;
    connected = true;
    // TCP frames a message with its length as two big-endian bytes: a 29-byte query is sent as 0,
    // 29 and then the query.
    std::vector<uint8_t> framed = {static_cast<uint8_t>(query.size() >> 8),
                                   static_cast<uint8_t>(query.size())};
    framed.insert(framed.end(), query.begin(), query.end());
    if (!WriteAll(socket, framed.data(), framed.size(), engine->wake, deadline)) {
      close(socket);
      return {kTcpWriteFailed, nullptr};
    }
    uint8_t prefix[2];
    std::vector<uint8_t> reply;
    bool read = ReadAll(socket, prefix, 2, engine->wake, deadline);
    if (read) {
      // Example: prefix bytes 0x01 and 0x2C give a 300-byte reply; a zero length leaves the reply
      // empty, which has no id for AnswersQuery to match.
      reply.resize(static_cast<size_t>(prefix[0] << 8 | prefix[1]));
      read = ReadAll(socket, reply.data(), reply.size(), engine->wake, deadline);
    }
    close(socket);
    if (!read) return {kTcpReadFailed, nullptr};
    // A reply to some other question sends the query on to the next server; so does one that will
    // not parse below.
    if (!AnswersQuery(reply, query)) continue;
    TQueryResult result = FromReply(std::move(reply), server, false);
    if (result.code != kTcpBadReply) return result;
  }
  // kTcpBadReply when at least one server was connected but none gave a usable reply,
  // kTcpConnectFailed when none connected or Stop came before any.
  return {connected ? kTcpBadReply : kTcpConnectFailed, nullptr};
}

}  // namespace quillon::dns

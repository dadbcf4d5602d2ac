/*
 * Runs the TLS control port. Start binds the socket and starts a deadline watcher and an accept
 * thread. Each accepted connection gets its own thread running Serve, which reads
 * header-plus-payload packets, passes them to a TServerSession and writes back the replies.
 * Connections live in connections_ under connections_lock_: the watcher cuts those not logged on
 * by their deadline, MakeRoom cuts the oldest pending one when too many wait, and Admit caps
 * logged-on sessions. Stop ends the accept thread, then the watcher, then every connection. A
 * fault plan can delay, misnumber, oversize or drop replies.
 */
#include "control_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace quillon::server {

namespace {

// The announced length of an oversized reply: one byte past the limit.
constexpr uint32_t kOversizeLength = kMaxPacketPayload + 1;

// For example, 1500 ms becomes 1 second and 500000 microseconds.
timeval TimeVal(std::chrono::milliseconds time) {
  return {static_cast<time_t>(time.count() / 1000),
          static_cast<suseconds_t>(time.count() % 1000 * 1000)};
}

// These bound each blocking read and write on the socket, so a silent peer ends ReadExact instead
// of holding its thread forever.
void SetTimeouts(int fd, std::chrono::milliseconds receive, std::chrono::milliseconds send) {
  const timeval rcv = TimeVal(receive);
  const timeval snd = TimeVal(send);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &rcv, sizeof rcv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &snd, sizeof snd);
}

// A receive timeout makes a read fail like a closed connection.
bool ReadExact(TRealSSL& ssl, uint8_t* buffer, size_t size) {
  // An SSL read can return fewer bytes than asked, so the loop continues until the whole size has
  // arrived or a read fails.
  size_t done = 0;
  while (done < size) {
    const int n = ssl.Read(buffer + done, static_cast<int>(size - done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(TRealSSL& ssl, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const int n = ssl.Write(data + done, static_cast<int>(size - done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string PeerName(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "?";
  char text[INET_ADDRSTRLEN] = "?";
  ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

}  // namespace

TControlListener::TControlListener(TServerStores& stores, TServerLog& log, TSSLContext& context,
                                   TListenerOptions options)
    : stores_(stores), log_(log), context_(context), options_(std::move(options)) {}

TControlListener::~TControlListener() {
  // Stop joins every thread, so no thread is left running against members that are being
  // destroyed.
  Stop();
}

void TControlListener::Start() {
  in_addr bind_address{};
  if (::inet_pton(AF_INET, options_.bind_address.c_str(), &bind_address) != 1)
    throw std::runtime_error("Invalid control address '" + options_.bind_address + "'");
  listener_ = std::make_unique<TSocketWrapper>();
  const std::string listen_on =
      bind_address.s_addr == htonl(INADDR_ANY) ? std::string() : options_.bind_address;
  if (!listener_->Listen(listen_on, options_.port))
    throw std::runtime_error("Can't listen on " + options_.bind_address + ":" +
                             std::to_string(options_.port) + ": " +
                             std::strerror(listener_->LastError()));
  // The bound port is read back from the socket rather than copied from options_.port.
  port_ = static_cast<uint16_t>(listener_->LocalPort());
  address_ = bind_address.s_addr;
  watch_thread_ = std::thread([this] { WatchDeadlines(); });
  accept_thread_ = std::thread([this] { AcceptLoop(); });
}

void TControlListener::Stop() {
  // exchange makes only the first call do the work, so the destructor returns at once after an
  // explicit Stop.
  if (stopping_.exchange(true)) return;
  {
    // The notify happens under pause_lock_, so a Pause either sees stopping_ in its predicate or
    // receives this wake-up.
    std::lock_guard lock(pause_lock_);
    pause_wake_.notify_all();
  }
  // A blocked Accept returns at once.
  if (listener_) listener_->Shutdown();
  // The accept thread is joined first, so no new connection can join the list while it is being
  // shut down below.
  if (accept_thread_.joinable()) accept_thread_.join();
  {
    std::lock_guard lock(connections_lock_);
    // Notifying under the lock means the watcher is either waiting, and wakes up, or has not yet
    // rechecked stopping_.
    watch_wake_.notify_all();
  }
  if (watch_thread_.joinable()) watch_thread_.join();
  {
    // Reads and writes in progress fail at once; each thread then ends its session.
    std::lock_guard lock(connections_lock_);
    for (auto& connection : connections_) {
      // Shutdown rather than Close, because each connection thread still uses its socket;
      // CloseConnection closes it as that thread ends.
      if (connection->socket) connection->socket->Shutdown();
    }
  }
  std::list<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard lock(connections_lock_);
    // The list is swapped out under the lock and joined outside it, because the ending threads
    // take connections_lock_ themselves and joining while holding it would deadlock.
    connections.swap(connections_);
  }
  for (auto& connection : connections) {
    if (connection->thread.joinable()) connection->thread.join();
  }
  if (listener_) listener_->Close();
}

void TControlListener::ReapFinished() {
  std::list<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard lock(connections_lock_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      // A thread sets done as its last step, so the join below waits at most for the thread to
      // return.
      if ((*it)->done) {
        finished.push_back(std::move(*it));
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // These joins happen outside the lock, for the same deadlock reason as in Stop.
  for (auto& connection : finished) connection->thread.join();
}

void TControlListener::AcceptLoop() {
  while (!stopping_) {
    std::unique_ptr<TSocketWrapper> socket = listener_->Accept();
    // Stop's Shutdown makes Accept return; checking here keeps that return from being logged as a
    // failure.
    if (stopping_) return;
    if (!socket) {
      // Out of handles or another passing failure: try again shortly.
      log_.Write(kLogError, std::string("Can't accept a connection: ") +
                                std::strerror(listener_->LastError()));
      // Pause ends early when Stop begins, so a failing accept does not delay shutdown.
      Pause(std::chrono::milliseconds(100));
      continue;
    }
    ReapFinished();
    auto connection = std::make_unique<Connection>();
    connection->peer = PeerName(socket->Handle());
    connection->socket = std::move(socket);
    // The deadline counts from the accept, so the TLS handshake also uses up logon time.
    connection->deadline = std::chrono::steady_clock::now() + options_.logon_deadline;
    std::lock_guard lock(connections_lock_);
    // MakeRoom runs under connections_lock_, which it needs; a refused connection is dropped as
    // the loop goes on.
    if (!MakeRoom()) {
      log_.Write(kLogError, "[" + connection->peer + "] Refused: too many connections");
      continue;
    }
    Connection* raw = connection.get();
    connections_.push_back(std::move(connection));
    // Wakes the watcher so it can take this deadline into account, which may be earlier than the
    // one it is waiting for.
    watch_wake_.notify_all();
    // raw stays valid: connections_ owns the Connection, and it is removed only after done is set,
    // or by Stop after the join.
    raw->thread = std::thread([this, raw] {
      try {
        Serve(*raw);
      } catch (const std::exception& error) {
        log_.Write(kLogError, "[" + raw->peer + "] Unexpected exception: " + error.what());
      }
      CloseConnection(*raw);
      // done is set only after the socket is closed, so ReapFinished never frees a connection that
      // is still in use.
      raw->done = true;
    });
  }
}

bool TControlListener::MakeRoom() {
  Connection* oldest = nullptr;
  size_t pending = 0;
  for (const auto& connection : connections_) {
    // Only connections that are not logged on, cut or done count as pending. The oldest among them
    // is the one with the earliest deadline.
    if (connection->logged_on || connection->cut || connection->done) continue;
    ++pending;
    if (oldest == nullptr || connection->deadline < oldest->deadline) oldest = connection.get();
  }
  if (pending >= options_.max_pending && oldest != nullptr)
    Cut(*oldest, "Cut before its logon, to make room for a new connection");
  // Cut connections end at once and count no more.
  const auto live = std::count_if(connections_.begin(), connections_.end(),
                                  [](const std::unique_ptr<Connection>& connection) {
                                    return !connection->cut && !connection->done;
                                  });
  // For example, with max_sessions 4 and max_pending 2, a new connection is taken while fewer than
  // 6 live connections remain after any cut.
  return static_cast<size_t>(live) < options_.max_sessions + options_.max_pending;
}

void TControlListener::Cut(Connection& connection, std::string reason) {
  // The first reason is kept; a later cut changes nothing.
  if (connection.cut) return;
  connection.cut = std::move(reason);
  // Shutting down the socket makes a blocked read or write in Serve fail, so that connection's
  // thread ends on its own.
  if (connection.socket) connection.socket->Shutdown();
}

bool TControlListener::Admit(Connection& connection) {
  std::lock_guard lock(connections_lock_);
  // A connection that was cut before its logon finished cannot become a session.
  if (connection.cut) return false;
  const size_t sessions = static_cast<size_t>(std::count_if(
      connections_.begin(), connections_.end(),
      [](const std::unique_ptr<Connection>& other) { return other->logged_on && !other->done; }));
  // This connection is not yet logged_on, so it is not among the sessions counted.
  if (sessions >= options_.max_sessions) return false;
  connection.logged_on = true;
  return true;
}

void TControlListener::WatchDeadlines() {
  // The lock is held while scanning and released only while waiting, so Cut runs under
  // connections_lock_ as the other callers require.
  std::unique_lock lock(connections_lock_);
  while (!stopping_) {
    const auto now = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> next;
    for (const auto& connection : connections_) {
      if (connection->logged_on || connection->cut || connection->done) continue;
      if (connection->deadline <= now) {
        Cut(*connection, "No logon within the time allowed");
      } else if (!next || connection->deadline < *next) {
        next = connection->deadline;
      }
    }
    if (next) {
      // Woken early when AcceptLoop adds a connection or when Stop begins; otherwise it wakes at
      // the earliest pending deadline.
      watch_wake_.wait_until(lock, *next);
    } else {
      watch_wake_.wait(lock);
    }
  }
}

void TControlListener::CloseConnection(Connection& connection) {
  std::lock_guard lock(connections_lock_);
  // Closing under the lock keeps Stop's Shutdown loop from touching a socket while it is being
  // closed.
  if (connection.socket) connection.socket->Close();
}

void TControlListener::Pause(std::chrono::milliseconds time) {
  std::unique_lock lock(pause_lock_);
  // Returns early when stopping_ becomes true.
  pause_wake_.wait_for(lock, time, [this] { return stopping_.load(); });
}

void TControlListener::Serve(Connection& connection) {
  const std::string& peer = connection.peer;
  const int fd = connection.socket->Handle();
  log_.Write(kLogSessionStart, "[" + peer + "] Connected");
  // Until the logon succeeds, both reads and writes are bounded by the logon deadline.
  SetTimeouts(fd, options_.logon_deadline, options_.logon_deadline);
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // The reason a connection that the listener cut gives instead of its own.
  const auto cut_reason = [&]() -> std::optional<std::string> {
    std::lock_guard lock(connections_lock_);
    return connection.cut;
  };

  TRealSSL ssl(fd, false, context_);
  // A cut during the handshake makes the handshake fail, and the cut reason is then logged instead
  // of the handshake error.
  if (!ssl.Handshake()) {
    log_.Write(kLogError, "[" + peer + "] " + cut_reason().value_or("SSL/TLS handshake failed"));
    return;
  }

  TSessionOptions session_options = options_.session;
  session_options.forge_proof = session_options.forge_proof || options_.faults.ForgeProof();
  // The session calls this when a logon succeeds; false refuses the logon, either because the
  // connection was cut or because sessions are full.
  session_options.admit = [this, &connection] { return Admit(connection); };
  TServerSession session(stores_, log_, peer, session_options);
  std::vector<uint8_t> payload;
  std::vector<TReplyPacket> replies;
  std::vector<uint8_t> out;
  bool timeouts_relaxed = false;
  std::string end_reason = "Disconnected";
  while (!stopping_) {
    uint8_t header_bytes[kPacketHeaderSize];
    if (!ReadExact(ssl, header_bytes, sizeof header_bytes)) break;
    const TPacketHeader header = DecodePacketHeader(header_bytes);
    // The length is checked before resize, so an announced huge length ends the connection instead
    // of allocating memory.
    if (header.length > kMaxPacketPayload) {
      end_reason = "Data length is too big (" + std::to_string(header.length) + " bytes)";
      break;
    }
    payload.resize(header.length);
    if (header.length != 0 && !ReadExact(ssl, payload.data(), payload.size())) {
      end_reason = "Data receiving error";
      break;
    }
    replies.clear();
    const int failed_logons = session.FailedLogons();
    const bool keep = session.Handle(header, payload.data(), replies);
    // Each failed logon delays this connection by invalid_auth_delay; the Pause still ends early
    // if Stop begins.
    if (session.FailedLogons() != failed_logons) Pause(options_.invalid_auth_delay);
    if (session.LoggedOn() && !timeouts_relaxed) {
      // Once logged on, reads may wait idle_timeout between requests, while writes keep the logon
      // deadline.
      SetTimeouts(fd, options_.idle_timeout, options_.logon_deadline);
      timeouts_relaxed = true;
    }
    // While the next request has already arrived (a console sends handle frees with its
    // requests), small replies wait for its replies and go out in the same write.
    const bool sent = SendReplies(ssl, header.code, replies, out, ssl.HasPending());
    session.Recycle(replies);
    if (!sent) {
      end_reason = "Connection dropped";
      break;
    }
    if (!keep) {
      end_reason = "Session ended by the server";
      break;
    }
  }
  session.Close();
  // A reason set by a cut takes the place of the one this loop recorded.
  log_.Write(kLogSessionEnd, "[" + peer + "] " + cut_reason().value_or(end_reason));
}

namespace {
// About one TLS record of plain text.
constexpr size_t kWritePiece = 16000;
// Replies held back while more requests wait stay below this size.
constexpr size_t kHoldBackLimit = 2048;
}  // namespace

bool TControlListener::SendReplies(TRealSSL& ssl, int32_t request_code,
                                   std::vector<TReplyPacket>& replies, std::vector<uint8_t>& bytes,
                                   bool more_waiting) {
  const TFaultPlan& faults = options_.faults;
  if (const TFault* delay = faults.Find(FaultKind::kDelay, request_code))
    Pause(std::chrono::milliseconds(delay->value));
  const bool wrong_id = faults.Find(FaultKind::kWrongId, request_code) != nullptr;
  const bool oversize = faults.Find(FaultKind::kOversize, request_code) != nullptr;
  const bool drop = faults.Find(FaultKind::kDrop, request_code) != nullptr;
  // The packets of one reply go out together, in writes of about one TLS record each, so that a
  // listing of many small packets does not cost a record and a system call per packet.
  for (size_t i = 0; i < replies.size(); ++i) {
    TReplyPacket& reply = replies[i];
    TPacketHeader header{reply.id, reply.code, static_cast<uint32_t>(reply.payload.size())};
    // When id + 1 wraps to zero, 1 is used instead.
    if (wrong_id) header.id = header.id + 1 == 0 ? 1 : header.id + 1;
    // Only the first packet is made oversized: its header announces one byte past the limit, and
    // its payload is padded with zeros to match.
    if (oversize && i == 0) {
      header.length = kOversizeLength;
      reply.payload.resize(kOversizeLength);
    }
    // bytes may still hold small replies held back from earlier calls; the new packets are
    // appended after them.
    const size_t start = bytes.size();
    bytes.resize(start + kPacketHeaderSize + reply.payload.size());
    EncodePacketHeader(header, bytes.data() + start);
    std::copy(reply.payload.begin(), reply.payload.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(start + kPacketHeaderSize));
    if (drop && i == 0) {
      // The header and half of the payload; half of the header when there is no payload.
      const size_t cut = reply.payload.size() >= 2 ? kPacketHeaderSize + reply.payload.size() / 2
                                                   : kPacketHeaderSize / 2;
      WriteAll(ssl, bytes.data(), start + cut);
      log_.Write(kLogNote, "Fault: connection dropped in the reply to request " +
                               std::to_string(request_code));
      // false makes Serve end the connection as dropped.
      return false;
    }
    // Once the buffer reaches one TLS record's worth, it is written out and the buffer starts
    // again from empty.
    if (bytes.size() >= kWritePiece) {
      if (!WriteAll(ssl, bytes.data(), bytes.size())) return false;
      bytes.clear();
    }
  }
  // A listing's reply is not held back for the notices that follow it.
  if (bytes.empty() || (more_waiting && bytes.size() < kHoldBackLimit)) return true;
  // The buffer is cleared even if the write failed; Serve ends the connection on false.
  const bool written = WriteAll(ssl, bytes.data(), bytes.size());
  bytes.clear();
  return written;
}

}  // namespace quillon::server

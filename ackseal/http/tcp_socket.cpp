/*
 * Resolves a host name, connects a non-blocking TCP socket and then sends and receives through it.
 * Every socket wait goes through one poll that watches both the socket and the cancel event's
 * descriptor, under a budget built from the per-call timeout and an overall deadline. ResolveHost
 * answers literal addresses and localhost at once and runs other lookups on a detached thread,
 * which it waits on in short slices. Connect must succeed before SendAll or Receive can work. Each
 * failure leaves its reason in the socket's error text, including cancelled or timed out from
 * Wait.
 */
#include "tcp_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace quillon::ackseal {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds until the earlier of now + timeout and the deadline, -1 for no limit.
int WaitBudgetMs(int timeout_seconds, SteadyTime deadline) {
  // Example: a 5-second timeout with no deadline gives now + 5 s, about 5000 ms; a deadline
  // already passed clamps to 0, so poll returns at once.
  SteadyTime end = deadline;
  if (timeout_seconds > 0)
    end = std::min(end, Clock::now() + std::chrono::seconds(timeout_seconds));
  // Only when both the timeout and the deadline are unset does poll wait without limit.
  if (end == SteadyTime::max()) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return int(std::clamp<int64_t>(left.count(), 0, 24 * 3600 * 1000));
}

std::vector<ResolvedAddress> Lookup(const std::string& host, int port, int flags, int& status) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  status = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  std::vector<ResolvedAddress> addresses;
  if (status != 0) return addresses;
  for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
    // An entry whose address does not fit sockaddr_storage is skipped rather than copied partly.
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    ResolvedAddress r;
    std::memcpy(&r.address, a->ai_addr, a->ai_addrlen);
    r.length = a->ai_addrlen;
    addresses.push_back(r);
  }
  freeaddrinfo(list);
  return addresses;
}

// The state a lookup thread shares with its waiter; whoever leaves last frees it.
struct LookupJob {
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  int status = 0;
  std::vector<ResolvedAddress> addresses;
};

}  // namespace

std::vector<ResolvedAddress> ResolveHost(const std::string& host, int port,
                                         const SocketLimits& limits, const TCancelEvent* cancel,
                                         std::string& error) {
  int status = 0;
  // AI_NUMERICHOST sends no query, so a literal address returns here without starting a thread.
  std::vector<ResolvedAddress> numeric = Lookup(host, port, AI_NUMERICHOST, status);
  if (!numeric.empty()) return numeric;
  // localhost is answered with both loopback literals and no lookup; status is overwritten by each
  // call and is not used on this path.
  if (host == "localhost") {
    numeric = Lookup("127.0.0.1", port, AI_NUMERICHOST, status);
    const auto v6 = Lookup("::1", port, AI_NUMERICHOST, status);
    numeric.insert(numeric.end(), v6.begin(), v6.end());
    return numeric;
  }
  if (host.empty()) {
    error = "no host name";
    return {};
  }

  // The job is shared with the thread, so a waiter that returns early on cancel or timeout leaves
  // the detached thread writing into memory that is still alive.
  auto job = std::make_shared<LookupJob>();
  try {
    std::thread([job, host, port] {
      int status = 0;
      auto addresses = Lookup(host, port, AI_ADDRCONFIG, status);
      std::lock_guard lock(job->mutex);
      job->status = status;
      job->addresses = std::move(addresses);
      job->done = true;
      job->done_signal.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    error = "cannot start the name lookup";
    return {};
  }

  // The lookup has its own timeout, which can only shorten the overall deadline.
  SteadyTime end = limits.deadline;
  if (limits.lookup_timeout_seconds > 0) {
    end = std::min(end, Clock::now() + std::chrono::seconds(limits.lookup_timeout_seconds));
  }
  std::unique_lock lock(job->mutex);
  while (!job->done) {
    if (cancel != nullptr && cancel->IsSet()) {
      error = "cancelled";
      return {};
    }
    if (Clock::now() >= end) {
      error = "name lookup timed out";
      return {};
    }
    // The cancel event cannot wake a condition variable, so the wait looks at it often.
    job->done_signal.wait_for(lock, std::chrono::milliseconds(20));
  }
  // An empty result is reported through the resolver's message when it failed, else as no address;
  // the empty vector is still returned.
  if (job->addresses.empty()) {
    error = job->status != 0 ? gai_strerror(job->status) : "no address";
  }
  return std::move(job->addresses);
}

TSocket::TSocket(SocketLimits limits, std::shared_ptr<TCancelEvent> cancel)
    : limits_(limits), cancel_(std::move(cancel)) {}

TSocket::~TSocket() {
  Close();
}

void TSocket::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool TSocket::Wait(short events) {
  while (true) {
    // The second entry gets descriptor -1 without a cancel event, and poll then ignores it.
    pollfd fds[2] = {{fd_, events, 0}, {cancel_ ? cancel_->Fd() : -1, POLLIN, 0}};
    // The budget is recomputed on each pass, so a retry after EINTR starts a fresh timeout while
    // the fixed deadline still bounds the total.
    const int budget = WaitBudgetMs(limits_.timeout_seconds, limits_.deadline);
    const int n = poll(fds, 2, budget);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = std::strerror(errno);
      return false;
    }
    // Cancellation is checked before the zero result, so a cancel that arrives together with the
    // timeout is reported as cancelled.
    if (fds[1].revents & POLLIN) {
      error_ = "cancelled";
      return false;
    }
    if (n == 0) {
      error_ = "timed out";
      return false;
    }
    return true;
  }
}

bool TSocket::Connect(const std::string& host, int port) {
  // Any earlier socket is dropped first, so Connect can be called again on the same object.
  Close();
  error_.clear();
  std::vector<ResolvedAddress> addresses = ResolveHost(host, port, limits_, cancel_.get(), error_);
  for (const ResolvedAddress& address : addresses) {
    // Each address is tried in resolver order with a new non-blocking socket; a failed socket call
    // records its error and moves on.
    fd_ = socket(address.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
      error_ = std::strerror(errno);
      continue;
    }
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address.address), address.length) == 0) {
      return true;
    }
    // A non-blocking connect normally reports EINPROGRESS; writability only ends the wait, and
    // SO_ERROR tells whether the connection actually succeeded.
    if (errno == EINPROGRESS && Wait(POLLOUT)) {
      int so_error = 0;
      socklen_t len = sizeof(so_error);
      if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &so_error, &len) == 0 && so_error == 0) {
        return true;
      }
      error_ = std::strerror(so_error != 0 ? so_error : errno);
    } else if (errno != EINPROGRESS) {
      error_ = std::strerror(errno);
    }
    Close();
    // Cancel and timeout end the loop, because further addresses would share the same spent budget
    // and cancel event.
    if (error_ == "cancelled" || error_ == "timed out") break;
  }
  // error_ is still empty only when resolution gave no error and no address was tried.
  if (error_.empty()) error_ = "no address";
  return false;
}

bool TSocket::SendAll(std::string_view bytes) {
  if (fd_ < 0) {
    error_ = "not connected";
    return false;
  }
  while (!bytes.empty()) {
    if (!Wait(POLLOUT)) return false;
    // MSG_NOSIGNAL makes a closed peer come back as an error here instead of raising SIGPIPE.
    const ssize_t n = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      error_ = std::strerror(errno);
      return false;
    }
    if (n == 0) {
      error_ = "nothing written";
      return false;
    }
    // A partial send drops only the bytes sent and loops, waiting again for room.
    bytes.remove_prefix(size_t(n));
  }
  return true;
}

int64_t TSocket::Receive(char* buffer, size_t size) {
  if (fd_ < 0) {
    error_ = "not connected";
    return -1;
  }
  while (true) {
    if (!Wait(POLLIN)) return -1;
    const ssize_t n = recv(fd_, buffer, size, 0);
    // Zero is returned as it comes from recv, so the caller sees an orderly close as 0 and a
    // failure as -1.
    if (n >= 0) return n;
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    error_ = std::strerror(errno);
    return -1;
  }
}

}  // namespace quillon::ackseal

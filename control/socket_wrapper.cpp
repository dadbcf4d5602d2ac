/*
 * Thin wrappers over the POSIX socket calls for the control connection. Every call stores its
 * outcome in last_error_, either errno or a wrapper code. A constructed socket owns its handle,
 * Adopt takes over one returned by accept4, and the destructor closes it. ConnectTo and Listen
 * share the port check, and ConnectTo resolves its host through ResolveIPv4. Receive and Send
 * retry interrupted calls and keep running byte totals.
 */
#include "control/socket_wrapper.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillon {

namespace {

bool ResolveIPv4(const std::string& host, in_addr& address, int& error) {
  // A non-zero result means the text was a dotted address, so no lookup is made.
  if (inet_aton(host.c_str(), &address) != 0) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // An empty host is refused before lookup; the AF_INET hint makes ai_addr a sockaddr_in.
  if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
    error = TSocketWrapper::kErrorUnknownHost;
    return false;
  }
  // Only the first address returned is used.
  address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

bool ValidPort(int port) {
  // Port 0 passes: Listen then lets the system choose the port.
  return port >= 0 && port <= 0xFFFF;
}

}  // namespace

TSocketWrapper::TSocketWrapper(int family, int type) {
  // SOCK_CLOEXEC keeps the handle out of programs started through exec.
  handle_ = ::socket(family, type | SOCK_CLOEXEC, 0);
  // On failure handle_ stays negative, so Valid is false and later calls fail with EBADF.
  if (handle_ < 0) last_error_ = errno;
}

std::unique_ptr<TSocketWrapper> TSocketWrapper::Adopt(int handle) {
  return std::unique_ptr<TSocketWrapper>(new TSocketWrapper(AdoptTag{}, handle));
}

TSocketWrapper::~TSocketWrapper() {
  Close();
}

bool TSocketWrapper::ConnectTo(const std::string& host, int port) {
  if (!Valid()) {
    last_error_ = EBADF;
    return false;
  }
  if (!ValidPort(port)) {
    last_error_ = EINVAL;
    return false;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<uint16_t>(port));
  if (!ResolveIPv4(host, peer.sin_addr, last_error_)) return false;
  if (::connect(handle_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    int error = errno;
    // An interrupted connect keeps going, so the code waits until the socket is writable and then
    // reads the outcome from SO_ERROR.
    if (error == EINTR) {
      // The connection goes on in the background; wait for its outcome.
      pollfd wait{handle_, POLLOUT, 0};
      while (::poll(&wait, 1, -1) < 0 && errno == EINTR) {
      }
      socklen_t size = sizeof error;
      // If SO_ERROR cannot be read, the getsockopt errno becomes the error.
      if (::getsockopt(handle_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
      if (error == 0) {
        last_error_ = 0;
        return true;
      }
    }
    last_error_ = error;
    return false;
  }
  last_error_ = 0;
  return true;
}

bool TSocketWrapper::Listen(const std::string& address, int port, int backlog) {
  if (!Valid()) {
    last_error_ = EBADF;
    return false;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  // The default when address is empty: every local address.
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (!ValidPort(port) || (!address.empty() && inet_aton(address.c_str(), &local.sin_addr) == 0)) {
    last_error_ = EINVAL;
    return false;
  }
  local.sin_port = htons(static_cast<uint16_t>(port));
  int on = 1;
  ::setsockopt(handle_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(handle_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::listen(handle_, backlog) != 0) {
    last_error_ = errno;
    return false;
  }
  last_error_ = 0;
  return true;
}

std::unique_ptr<TSocketWrapper> TSocketWrapper::Accept() {
  int accepted;
  do {
    // Retried for as long as the wait is interrupted.
    accepted = ::accept4(handle_, nullptr, nullptr, SOCK_CLOEXEC);
  } while (accepted < 0 && errno == EINTR);
  if (accepted < 0) {
    last_error_ = errno;
    return nullptr;
  }
  last_error_ = 0;
  // The accepted socket owns the new handle and closes it when destroyed.
  return Adopt(accepted);
}

int TSocketWrapper::LocalPort() const {
  sockaddr_in local{};
  socklen_t size = sizeof local;
  if (!Valid() || ::getsockname(handle_, reinterpret_cast<sockaddr*>(&local), &size) != 0 ||
      local.sin_family != AF_INET)
    return 0;
  return ntohs(local.sin_port);
}

bool TSocketWrapper::SetNoDelay() {
  const int on = 1;
  if (!Valid() || ::setsockopt(handle_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    // errno is used only when the handle was valid; an invalid handle reports EBADF.
    last_error_ = Valid() ? errno : EBADF;
    return false;
  }
  last_error_ = 0;
  return true;
}

bool TSocketWrapper::SetNonBlocking(bool non_blocking) {
  int flags = Valid() ? ::fcntl(handle_, F_GETFL) : -1;
  if (flags < 0) {
    last_error_ = Valid() ? errno : EBADF;
    return false;
  }
  // Only O_NONBLOCK changes; the other status flags are written back as read.
  flags = non_blocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (::fcntl(handle_, F_SETFL, flags) != 0) {
    last_error_ = errno;
    return false;
  }
  last_error_ = 0;
  return true;
}

void TSocketWrapper::Shutdown() {
  if (Valid()) ::shutdown(handle_, SHUT_RDWR);
}

void TSocketWrapper::Close() {
  if (!Valid()) return;
  ::shutdown(handle_, SHUT_RDWR);
  // handle_ becomes -1 before the close, so a second Close returns at once.
  int handle = handle_;
  handle_ = -1;
  ::close(handle);
}

int TSocketWrapper::Receive(void* buffer, int size) {
  if (size < 0) {
    last_error_ = EINVAL;
    return -1;
  }
  ssize_t n;
  do {
    // The handle is not checked here; on an invalid one recv itself fails and its errno is kept.
    n = ::recv(handle_, buffer, static_cast<size_t>(size), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    last_error_ = errno;
    return -1;
  }
  // A 0 at the end of data adds nothing to the total.
  bytes_received_ += static_cast<uint64_t>(n);
  last_error_ = 0;
  return static_cast<int>(n);
}

int TSocketWrapper::Send(const void* data, int length) {
  // Zero is answered before the negative check and leaves last_error_ as it was.
  if (length == 0) return 0;
  if (length < 0) {
    last_error_ = EINVAL;
    return -1;
  }
  ssize_t n;
  do {
    // MSG_NOSIGNAL turns a send to a closed peer into an error code instead of SIGPIPE.
    n = ::send(handle_, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    last_error_ = errno;
    return -1;
  }
  bytes_sent_ += static_cast<uint64_t>(n);
  last_error_ = 0;
  return static_cast<int>(n);
}

int TSocketWrapper::SendText(std::string_view text) {
  if (text.empty()) return 0;
  return Send(text.data(), static_cast<int>(text.size()));
}

}  // namespace quillon

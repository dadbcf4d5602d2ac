/*
 * Runs a small name server for tests. The constructor binds a UDP socket and, when TCP is wanted,
 * a listener on the same port. It also binds a sending socket on kOtherAddress at that port and an
 * eventfd. It then starts a thread that runs Serve. Serve polls the eventfd, the UDP socket and
 * the listener, and hands each query to the handler. It sends back each returned reply in order,
 * after that reply's delay. The destructor signals the eventfd and joins the thread before closing
 * any descriptor.
 */
#include "dns/tests/fake_dns_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "socket_address.h"

namespace quillon::dns::testing {
namespace {

// With reuse, other sockets that also ask for it may bind the same address and port: for the
// listener (no wait after an earlier test's connections) and for the sockets that only send.
int Bound(int type, uint32_t address, uint16_t port, bool reuse) {
  // If socket fails, fd is -1 and setsockopt simply fails on it; the fd check before bind keeps -1
  // out of bind and close.
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  const int on = 1;
  if (reuse) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  const sockaddr_in at = SocketAddress(address, port);
  if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// getsockname's result is not checked, so a failure gives port 0, which the constructor treats as
// not yet bound.
uint16_t PortOf(int fd) {
  sockaddr_in at{};
  socklen_t length = sizeof(at);
  getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length);
  return ntohs(at.sin_port);
}

void Pause(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A TCP recv may return fewer bytes than asked, so reading loops; 5 s with no data, a closed peer
// or an error ends it with false.
bool ReadExactly(int fd, uint8_t* data, size_t size) {
  while (size > 0) {
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, 5000) <= 0) return false;
    const ssize_t got = recv(fd, data, size, 0);
    if (got <= 0) return false;
    data += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

FakeDnsServer::FakeDnsServer(uint32_t address, uint16_t port, FakeHandler handler, bool tcp)
    : address_(address), handler_(std::move(handler)) {
  // With port 0, the UDP port the system picks may already be taken for TCP. So both sockets are
  // retried, up to 20 times, until they bind the same port.
  for (int attempt = 0; attempt < 20 && port_ == 0; ++attempt) {
    udp_ = Bound(SOCK_DGRAM, address, port, false);
    if (udp_ < 0) continue;
    const uint16_t chosen = PortOf(udp_);
    // SO_REUSEADDR on the listener lets it bind a port whose earlier connections are still in
    // TIME_WAIT.
    listener_ = tcp ? Bound(SOCK_STREAM, address, chosen, true) : -1;
    if (!tcp || (listener_ >= 0 && listen(listener_, 8) == 0)) {
      port_ = chosen;
    } else {
      close(udp_);
      if (listener_ >= 0) close(listener_);
    }
  }
  // The same port makes a misdirected reply differ from a real one only in its source address.
  other_ = Bound(SOCK_DGRAM, kOtherAddress, port_, true);
  stop_ = eventfd(0, EFD_CLOEXEC);
  if (port_ == 0 || other_ < 0 || stop_ < 0) std::abort();
  thread_ = std::thread([this] { Serve(); });
}

FakeDnsServer::~FakeDnsServer() {
  const uint64_t one = 1;
  // Writing the eventfd makes it readable, which wakes Serve's poll and ends the thread before the
  // descriptors are closed.
  if (write(stop_, &one, sizeof(one)) != sizeof(one)) std::abort();
  thread_.join();
  for (int fd : {udp_, other_, listener_, stop_}) {
    if (fd >= 0) close(fd);
  }
}

void FakeDnsServer::Serve() {
  for (;;) {
    pollfd fds[3] = {{stop_, POLLIN, 0}, {udp_, POLLIN, 0}, {listener_, POLLIN, 0}};
    // A failed poll, for example one interrupted by a signal, is just retried. Without TCP, only
    // the first two entries are polled.
    if (poll(fds, listener_ >= 0 ? 3 : 2, -1) < 0) continue;
    // Stop is checked first, so once destruction begins no further query is answered.
    if (fds[0].revents != 0) return;
    if (fds[1].revents != 0) AnswerUdp();
    if (listener_ >= 0 && fds[2].revents != 0) AnswerTcp();
  }
}

void FakeDnsServer::AnswerUdp() {
  // 65536 bytes holds any UDP datagram; the buffer is then cut to the length received.
  std::vector<uint8_t> query(65536);
  sockaddr_in from{};
  socklen_t length = sizeof(from);
  const ssize_t got =
      recvfrom(udp_, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
  if (got < 0) return;
  query.resize(static_cast<size_t>(got));
  // The count goes up before the handler runs, so Queries shows a query even when the handler
  // sends nothing back.
  ++udp_queries_;
  for (const FakeReply& reply : handler_(query, Transport::Udp)) {
    // Delays run on the serving thread, so a delayed reply also holds back the replies after it
    // and any later query.
    Pause(reply.delay_ms);
    sendto(reply.from_other_address ? other_ : udp_, reply.bytes.data(), reply.bytes.size(), 0,
           reinterpret_cast<const sockaddr*>(&from), sizeof(from));
  }
}

void FakeDnsServer::AnswerTcp() {
  // Connections are handled one at a time on the serving thread, and each carries exactly one
  // query.
  const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return;
  uint8_t prefix[2];
  std::vector<uint8_t> query;
  if (ReadExactly(connection, prefix, 2)) {
    // The two-byte prefix is the query length, high byte first; for example, 0x01 0x2C means 300
    // bytes.
    query.resize(static_cast<size_t>(prefix[0] << 8 | prefix[1]));
    if (ReadExactly(connection, query.data(), query.size())) {
      ++tcp_queries_;
      for (const FakeReply& reply : handler_(query, Transport::Tcp)) {
        Pause(reply.delay_ms);
        std::vector<uint8_t> framed = {static_cast<uint8_t>(reply.bytes.size() >> 8),
                                       static_cast<uint8_t>(reply.bytes.size())};
        framed.insert(framed.end(), reply.bytes.begin(), reply.bytes.end());
        // Each reply gets its own length prefix; MSG_NOSIGNAL keeps a client that has already
        // closed from raising SIGPIPE.
        send(connection, framed.data(), framed.size(), MSG_NOSIGNAL);
      }
    }
  }
  // The connection is closed once the replies are sent, and also without any reply when a read
  // fails or the handler returns none.
  close(connection);
}

}  // namespace quillon::dns::testing

#pragma once
// A name server for the resolver's tests, on a loopback address: it hands every UDP and TCP
// query to a handler and sends back what the handler returns, each reply after its delay and,
// when asked, from another loopback address, so that late, repeated, truncated, malformed and
// misdirected replies can be played.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace quillon::dns::testing {

enum class Transport { Udp, Tcp };

struct FakeReply {
  std::vector<uint8_t> bytes;
  int delay_ms = 0;
  // Over UDP only: sent from kOtherAddress instead of the server's own address.
  bool from_other_address = false;
};

// Where misdirected replies come from; no fake server listens there.
inline constexpr uint32_t kOtherAddress = 0x6300007F;  // 127.0.0.99

using FakeHandler =
    std::function<std::vector<FakeReply>(const std::vector<uint8_t>& query, Transport)>;

class FakeDnsServer {
 public:
  // Listens on address:port (0: a port free for UDP and TCP alike) for UDP and, with tcp set,
  // TCP. A TCP query whose handler returns nothing has its connection closed without a reply.
  // Aborts the test program when the sockets cannot be had.
  FakeDnsServer(uint32_t address, uint16_t port, FakeHandler handler, bool tcp = true);
  ~FakeDnsServer();
  FakeDnsServer(const FakeDnsServer&) = delete;
  FakeDnsServer& operator=(const FakeDnsServer&) = delete;

  uint16_t Port() const { return port_; }
  uint32_t Address() const { return address_; }
  // Queries received so far.
  int Queries(Transport transport) const {
    return transport == Transport::Udp ? udp_queries_.load() : tcp_queries_.load();
  }

 private:
  void Serve();
  void AnswerUdp();
  void AnswerTcp();

  uint32_t address_;
  uint16_t port_ = 0;
  FakeHandler handler_;
  int udp_ = -1;
  int other_ = -1;
  int listener_ = -1;
  int stop_ = -1;
  std::atomic<int> udp_queries_{0};
  std::atomic<int> tcp_queries_{0};
  std::thread thread_;
};

}  // namespace quillon::dns::testing

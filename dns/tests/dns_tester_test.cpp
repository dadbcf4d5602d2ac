#include "dns/dns_tester.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "dns/tests/dns_test_messages.h"
#include "dns/tests/fake_dns_server.h"
#include "foundation/ipv4.h"

namespace quillon::dns {
namespace {

using namespace quillon::dns::testing;

const uint32_t kServer = PackIpv4(127, 0, 0, 2);

// A UDP socket holding a port for the length of a test.
class HeldPort {
 public:
  // A zeroed sockaddr_in asks for any address and port 0, so the system picks a free port; keeping
  // the socket open stops the tester from binding that port, and any failure aborts the whole test
  // program.
  HeldPort() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    socklen_t length = sizeof(at);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof(at)) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
      std::abort();
    }
    port_ = ntohs(at.sin_port);
  }
  ~HeldPort() { close(fd_); }
  uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

struct Step {
  size_t row;
  std::string result;
  bool operator==(const Step&) const = default;
};

// The fake server is a member, so it runs for the whole of each test and its port is known before
// Options() is called.
class TesterTest : public ::testing::Test {
 protected:
  // Answers that the name does not exist, which shows that the server responds.
  FakeDnsServer server_{
      kServer, 0, [this](const std::vector<uint8_t>& query, Transport) {
        // The handler runs on the server's thread while the test reads asked_ on its own, so both
        // sides take mutex_.
        std::lock_guard lock(mutex_);
        asked_.push_back(query);
        return std::vector<FakeReply>{{ReplyTo(query, kResponse | kAuthoritative | 3)}};
      }};

  // Port 0 lets the system choose the local port, and the 300 ms timeout keeps the unanswered row
  // short; server_port sends every query to the fake server's port.
  TTesterOptions Options() const {
    TTesterOptions options;
    options.local_port = 0;
    options.timeout_ms = 300;
    options.server_port = server_.Port();
    return options;
  }

  std::mutex mutex_;
  std::vector<std::vector<uint8_t>> asked_;
};

TEST_F(TesterTest, EachRowShowsWhetherItsServerResponds) {
  TDnsTester tester(Options());
  std::vector<Step> steps;
  std::thread::id reporter;
  bool finished = false;
  ASSERT_TRUE(tester.Start(
      {"127.0.0.2", "mail.example", "0.0.0.0", "127.0.0.9"},
      [&](size_t row, const std::string& result) {
        steps.push_back({row, result});
        reporter = std::this_thread::get_id();
      },
      [&] { finished = true; }));
  tester.Wait();
  EXPECT_TRUE(finished);
  EXPECT_NE(reporter, std::this_thread::get_id());
  EXPECT_EQ(steps, (std::vector<Step>{{0, "Testing..."},
                                      {0, "OK"},
                                      {1, "Invalid address"},
                                      {2, "Invalid address"},
                                      {3, "Testing..."},
                                      {3, "No response"}}));
  EXPECT_EQ(tester.Results(),
            (std::vector<std::string>{"OK", "Invalid address", "Invalid address", "No response"}));
  std::lock_guard lock(mutex_);
  ASSERT_EQ(asked_.size(), 1u);
  // The id is taken from the captured query because the tester chooses it; only row 0 reached this
  // server, and it asked for the MX records of example.com.
  EXPECT_EQ(asked_[0], QueryFor("example.com", kTypeMx, ReadHeader(asked_[0])->id));
}

// With any_port_when_busy left at its default, a taken local port makes the tester bind one the
// system picks, which must differ from the held one.
TEST_F(TesterTest, ATakenLocalPortGivesWayToOneTheSystemChooses) {
  HeldPort held;
  TTesterOptions options = Options();
  options.local_port = held.Port();
  TDnsTester tester(options);
  // Run blocks and returns the results; nullptr means no progress callback.
  EXPECT_EQ(tester.Run({"127.0.0.2"}, nullptr), std::vector<std::string>{"OK"});
  EXPECT_NE(tester.LocalPort(), 0);
  EXPECT_NE(tester.LocalPort(), held.Port());
}

// With the fallback turned off, every row with a valid address reports the busy port instead of
// "No response", the invalid row is still judged as before, and no query is sent at all.
TEST_F(TesterTest, ATakenLocalPortThatMustBeUsedIsReportedNotTakenForSilence) {
  HeldPort held;
  TTesterOptions options = Options();
  options.local_port = held.Port();
  options.any_port_when_busy = false;
  TDnsTester tester(options);
  const std::string busy = "Local UDP port " + std::to_string(held.Port()) + " is busy";
  EXPECT_EQ(tester.Run({"127.0.0.2", "host", "127.0.0.3"}, nullptr),
            (std::vector<std::string>{busy, "Invalid address", busy}));
  std::lock_guard lock(mutex_);
  EXPECT_TRUE(asked_.empty());
}

// The silent server never replies and the timeout is 60 s, so only Cancel can end the run within
// the 5 s bound.
TEST_F(TesterTest, CancelEndsTheQueryUnderWay) {
  FakeDnsServer silent(PackIpv4(127, 0, 0, 3), 0, [](const std::vector<uint8_t>&, Transport) {
    return std::vector<FakeReply>{};
  });
  TTesterOptions options = Options();
  options.server_port = silent.Port();
  options.timeout_ms = 60000;
  TDnsTester tester(options);
  ASSERT_TRUE(tester.Start({"127.0.0.3", "127.0.0.3"}, nullptr));
  // A second Start is refused while a run is under way.
  EXPECT_FALSE(tester.Start({"127.0.0.3"}, nullptr));
  // Waiting for the first query to arrive makes Cancel hit a query that is already in flight.
  while (silent.Queries(Transport::Udp) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto cancelled = std::chrono::steady_clock::now();
  tester.Cancel();
  tester.Wait();
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(5));
  // The cancelled row reads "Stopped", and the row never reached keeps an empty result; only one
  // query was ever sent.
  EXPECT_EQ(tester.Results(), (std::vector<std::string>{"Stopped", ""}));
  EXPECT_EQ(silent.Queries(Transport::Udp), 1);
}

// Only four dot-separated decimal parts, each at most 255, with no surrounding spaces and not all
// zero, are accepted.
TEST(TesterText, ServerAddressesAreDottedAndNotZero) {
  struct Case {
    const char* text;
    std::optional<uint32_t> address;
  } cases[] = {
      {"192.0.2.1", PackIpv4(192, 0, 2, 1)},
      {"0.0.0.0", std::nullopt},
      {"ns.example", std::nullopt},
      {"192.0.2", std::nullopt},
      {"192.0.2.256", std::nullopt},
      {" 192.0.2.1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseServerAddress(c.text), c.address) << c.text;
}

}  // namespace
}  // namespace quillon::dns

// The control port under connections that do not behave: connections that never log on, or log
// on a byte at a time, must not keep an administrator's console out.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "standins/server/tests/session_fixture.h"
#include "standins/server/tests/wire_client.h"

#include "control_cert.h"
#include "control_listener.h"

namespace quillon::server::testing {
namespace {

using namespace std::chrono_literals;

// A TCP connection that never sends a byte.
class IdleConnection {
 public:
  explicit IdleConnection(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~IdleConnection() { ::close(fd_); }
  IdleConnection(const IdleConnection&) = delete;
  IdleConnection& operator=(const IdleConnection&) = delete;
  bool Connected() const { return connected_; }

 private:
  int fd_;
  bool connected_ = false;
};

// The server has closed the connection, or sent something, which it never does before a request
// is complete.
bool ServerActed(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return ::poll(&entry, 1, 0) > 0;
}

class ListenerTest : public SessionTest {
 protected:
  static void SetUpTestSuite() { std::signal(SIGPIPE, SIG_IGN); }

  void Listen(TListenerOptions options) {
    EnsureControlCertificate(folder_.Path());
    context_ = NewControlContext(folder_.Path());
    options.bind_address = "127.0.0.1";
    options.port = 0;
    options.session.admins_wait = 500ms;
    listener_ = std::make_unique<TControlListener>(*stores_, log_, *context_, options);
    listener_->Start();
  }
  void TearDown() override {
    if (listener_) listener_->Stop();
  }
  uint16_t Port() const { return listener_->Port(); }
  // The connection's thread writes its last line just after it closes the connection.
  bool LoggedSoon(const std::string& text) const {
    for (int i = 0; i < 100 && !log_.Contains(text); ++i) std::this_thread::sleep_for(20ms);
    return log_.Contains(text);
  }

  std::unique_ptr<TSSLContext> context_;
  std::unique_ptr<TControlListener> listener_;
};

TEST_F(ListenerTest, ConnectionsThatNeverLogOnCannotKeepAConsoleOut) {
  TListenerOptions options;
  options.max_sessions = 2;
  options.max_pending = 3;
  Listen(options);
  // More idle connections than both limits together, and connections that went through the
  // handshake but never log on.
  std::vector<std::unique_ptr<IdleConnection>> idle;
  for (int i = 0; i < 6; ++i) {
    idle.push_back(std::make_unique<IdleConnection>(Port()));
    ASSERT_TRUE(idle.back()->Connected());
  }
  std::vector<std::unique_ptr<WireClient>> silent;
  for (int i = 0; i < 3; ++i) {
    silent.push_back(std::make_unique<WireClient>());
    silent.back()->Connect(Port(), 5);
  }

  for (int i = 0; i < 2; ++i) {
    WireClient console;
    ASSERT_TRUE(console.Connect(Port(), 5)) << "console " << i;
    const WireClient::Logon logon = console.LogOn(kAdminName, kAdminPassword);
    EXPECT_EQ(logon.second, kRemoteOk) << "console " << i;
    EXPECT_TRUE(logon.server_proven);
  }
  EXPECT_TRUE(LoggedSoon("Cut before its logon, to make room for a new connection"));
}

TEST_F(ListenerTest, LogonsBeyondTheSessionLimitAreRefused) {
  TListenerOptions options;
  options.max_sessions = 1;
  Listen(options);
  auto first = std::make_unique<WireClient>();
  ASSERT_TRUE(first->Connect(Port(), 5));
  ASSERT_EQ(first->LogOn(kAdminName, kAdminPassword).second, kRemoteOk);
  WireClient second;
  ASSERT_TRUE(second.Connect(Port(), 5));
  EXPECT_EQ(second.LogOn(kAdminName, kAdminPassword).second, kRemoteFailed);
  TPacketHeader header;
  std::vector<uint8_t> payload;
  EXPECT_EQ(second.Receive(header, payload), Received::kClosed);
  EXPECT_TRUE(LoggedSoon("refused: too many sessions"));

  // A session that ends gives its place back.
  first.reset();
  bool admitted = false;
  for (int attempt = 0; attempt < 100 && !admitted; ++attempt) {
    WireClient later;
    admitted =
        later.Connect(Port(), 5) && later.LogOn(kAdminName, kAdminPassword).second == kRemoteOk;
    if (!admitted) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(admitted);
}

TEST_F(ListenerTest, TheLogonHasOneDeadlineHoweverSlowlyItsBytesCome) {
  TListenerOptions options;
  options.logon_deadline = 600ms;
  Listen(options);
  WireClient client;
  ASSERT_TRUE(client.Connect(Port(), 5));
  // A logon request, one byte every 100 ms: each read of the server gets something in time.
  const auto start = std::chrono::steady_clock::now();
  bool cut = false;
  while (!cut && std::chrono::steady_clock::now() - start < 3s) {
    client.SendRaw("\x01", 1);
    std::this_thread::sleep_for(100ms);
    cut = ServerActed(client.Handle());
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(cut);
  EXPECT_LT(elapsed, 2s);
  EXPECT_TRUE(LoggedSoon("No logon within the time allowed"));
}

TEST_F(ListenerTest, WrongLogonProofsAreAnsweredAfterTheInvalidAuthDelay) {
  TListenerOptions options;
  options.invalid_auth_delay = 400ms;
  Listen(options);
  const struct {
    const char* user;
    const char* password;
  } wrong[] = {{kAdminName, "not-the-password"}, {"nobody", kAdminPassword}};
  for (const auto& c : wrong) {
    SCOPED_TRACE(c.user);
    WireClient client;
    ASSERT_TRUE(client.Connect(Port(), 5));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.LogOn(c.user, c.password).second, kRemoteFailed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
  }
}

}  // namespace
}  // namespace quillon::server::testing

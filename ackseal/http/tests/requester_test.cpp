// The requester against a scripted loopback peer: bodies by length, by chunks and by close,
// truncated and refused replies, the request it writes, proxy rounds (Basic, Digest, NTLM, on one
// connection and across reconnections, bounded), time-outs and cancellation.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ackseal/http/http_post.h"
#include "ackseal/http/ntlm_messages.h"
#include "foundation/mime_coder.h"
#include "foundation/password_encoding.h"
#include "foundation/stream.h"
#include "testsupport/script_server.h"

#include "http_thread.h"
#include "log_capture.h"

namespace quillon::ackseal {
namespace {

using testing::ConnectionScript;
using testing::HeaderValue;
using testing::Reply;
using testing::ScriptStep;
using testing::TLogCapture;
using testing::TScriptServer;

constexpr const char* kPassword = "S3cret-Pa55";

// Joins place and message in the form every captured log line takes, so Line("A", "B") gives
// "[Ackseal.dll] (A) B"; tests compare whole lines against it.
std::string Line(const std::string& place, const std::string& message) {
  return "[Ackseal.dll] (" + place + ") " + message;
}

// Binds a socket to port 0 on loopback, reads back the port the kernel picked and closes the
// socket. Nothing listens on that port afterwards, so a connection to it is refused.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Each test gets fresh settings and a fresh log capture. Credentials are set on every test, so any
// request that should carry none shows whether the requester holds them back.
class RequesterTest : public ::testing::Test {
 protected:
  // Short timeouts keep failing tests quick. The password is stored only in scrambled form, as the
  // requester expects.
  RequesterTest() {
    settings_.timeout_seconds = 2;
    settings_.lookup_timeout_seconds = 2;
    settings_.exchange_timeout_seconds = 5;
    settings_.credentials.user = "u";
    settings_.credentials.password_scrambled = ScramblePassword(kPassword);
  }

  // The secret must not show in any line, in clear or in its Basic form.
  void TearDown() override {
    // Two forms are searched for in every captured line: the clear password and the Base64 of "u:"
    // plus the password, which is what a Basic Proxy-Authorization header carries.
    const std::string basic = Base64Coder().Encode(std::string("u:") + kPassword);
    for (const std::string& line : log_.Lines()) {
      EXPECT_EQ(line.find(kPassword), std::string::npos) << line;
      EXPECT_EQ(line.find(basic), std::string::npos) << line;
    }
  }

  // Routes requests through a script server on loopback. authentication decides whether the
  // requester may answer the proxy's challenges with the credentials.
  void UseProxy(const TScriptServer& proxy, bool authentication) {
    settings_.proxy.enabled = true;
    settings_.proxy.host = "127.0.0.1";
    settings_.proxy.port = proxy.Port();
    settings_.proxy.authentication = authentication;
  }

  // Runs one exchange on a worker thread; returns the state and fills body.
  HttpState Run(const std::string& url, std::string& body, const std::string& request_body = "x") {
    // The request is built from the current settings_, so callers change settings_ before calling
    // Run.
    const THttpRequest request =
        MakePostRequest(request_body, url, "application/timestamp-query", "", settings_);
    TMemoryStream output;
    THTTPThread thread(request, &output, settings_, &log_);
    thread.Start();
    // WaitFor must return before output is read, since the worker thread writes into it until it
    // finishes.
    thread.WaitFor();
    // Copies the stream's bytes as they are, so an empty string means nothing was stored.
    body.assign(reinterpret_cast<const char*>(output.Memory()), size_t(output.Size()));
    return thread.State();
  }

  HttpTransportSettings settings_;
  TLogCapture log_;
};

// Each reply is played twice: once through the thread to check the state, and once through
// HttpPost to check the returned body and the log. The cases show that HttpPost returns "" for
// every state other than Done.
TEST_F(RequesterTest, RepliesAndTheirOutcome) {
  struct Case {
    const char* name;
    std::string reply;  // the connection closes after it
    HttpState state;
    const char* body;   // what HttpPost returns
    const char* place;  // a line that must be logged, or null
    const char* message;
  };
  // The two log places: the exchange itself, and collecting the body.
  const char* kDo = "THTTPThread.DoExecute";
  const char* kBody = "THTTPThread.DoExecute.CollectBody";
  // Chunk sizes are hex. In "chunks beyond the limit", 40 is 64 bytes, which exactly fills
  // max_body_size, and the following 10 (16 bytes) would make 80. That gives BodyNotStored rather
  // than a header-time rejection. Declared lengths that are too big (70) or malformed ("5x") fail
  // already in SetHeader.
  const Case cases[] = {
      {"content length", Reply("200 OK", "hello"), HttpState::Done, "hello", nullptr, nullptr},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       HttpState::Done, "hello", nullptr, nullptr},
      {"until close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello", HttpState::Done, "hello",
       nullptr, nullptr},
      {"cut content length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello",
       HttpState::BodyIncomplete, "", kBody, "Finished incomplete"},
      {"cut chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
       HttpState::BodyIncomplete, "", kBody, "Finished incomplete"},
      {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       HttpState::ReplyNotUnderstood, "", kBody, "Failed to BodyCollector.TransferBody(...)"},
      {"bad content length", "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nhello",
       HttpState::ReplyNotUnderstood, "", kBody, "Failed to BodyCollector.SetHeader(EntityHeader)"},
      {"body beyond the limit", Reply("200 OK", std::string(70, 'b')),
       HttpState::ReplyNotUnderstood, "", kBody, "Failed to BodyCollector.SetHeader(EntityHeader)"},
      {"chunks beyond the limit",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + std::string(64, 'b') +
           "\r\n10\r\n",
       HttpState::BodyNotStored, "", nullptr, nullptr},
      {"server error", Reply("404 Not Found", "none"), HttpState::ServerError, "", kDo,
       "Server reports error: HTTP/1.1 404 Not Found"},
      {"header not understood", "HTTP/1.1 200 OK\r\nA:b\r\n\r\n", HttpState::ReplyNotUnderstood, "",
       kDo, "Failed to collect server reply (invalid format)"},
      {"closed before the header", "HTTP/1.1 200 OK\r\n", HttpState::Failed, "", kDo,
       "Failed to read from socket"},
      {"407 from a server without proxy",
       Reply("407 Proxy Authentication Required", "", {"Proxy-Authenticate: Basic realm=\"r\""}),
       HttpState::ServerError, "", kDo,
       "Server reports error: HTTP/1.1 407 Proxy Authentication Required"},
  };
  // The limit is 64, so the 70-byte and 80-byte bodies above exceed it.
  settings_.max_body_size = 64;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.Clear();
    {
      // Every step closes its connection after replying, so each run needs its own server. The
      // inner scope destroys the first server before the second one is made.
      TScriptServer server({{ScriptStep{c.reply, true}}});
      std::string body;
      EXPECT_EQ(Run(server.Url("/tsp"), body), c.state);
    }
    TScriptServer server({{ScriptStep{c.reply, true}}});
    EXPECT_EQ(HttpPost("x", server.Url("/tsp"), "t", "", settings_, &log_), c.body);
    if (c.place != nullptr) {
      EXPECT_TRUE(log_.Contains(Line(c.place, c.message)));
    }
    // Credentials go to no one but the configured proxy.
    for (const auto& request : server.Requests()) {
      EXPECT_EQ(HeaderValue(request.head, "Proxy-Authorization"), "");
    }
    // Both lines must appear on every outcome, the failing ones included.
    EXPECT_TRUE(log_.Contains(Line("THTTPThread.Execute", "HTTP thread started...")));
    EXPECT_TRUE(log_.Contains(Line("THTTPThread.Execute", "HTTP thread finished")));
  }
}

// One server plays two roles: first as the origin server, with a body of 5000 bytes, and then as a
// proxy without authentication. Its two connection scripts are used in that order.
TEST_F(RequesterTest, WritesTheRequestDirectlyAndThroughProxy) {
  // 5000 bytes checks that Content-Length and the body cover the whole payload.
  const std::string big(5000, 'q');
  TScriptServer server(
      {{ScriptStep{Reply("200 OK", "a"), true}}, {ScriptStep{Reply("200 OK", "b"), true}}});
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port());
  EXPECT_EQ(HttpPost(big, url, "application/timestamp-query", "", settings_, &log_), "a");
  // authentication false: the proxy gets the request but no credentials.
  UseProxy(server, false);
  EXPECT_EQ(HttpPost("body", "http://tsa.invalid/tsp", "application/octet-stream",
                     "application/octet-stream", settings_, &log_),
            "b");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // A direct request uses the path ("/" for a URL without one) and a Host carrying the port.
  // Accept is left out when the accept type is empty.
  EXPECT_EQ(requests[0].head,
            "POST / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) +
                "\r\nConnection: close\r\n"
                "Content-Type: application/timestamp-query\r\n"
                "User-Agent: Transport\r\nPragma: no-cache\r\n"
                "Content-Length: 5000\r\n\r\n");
  EXPECT_EQ(requests[0].body, big);
  // Through a proxy the request line carries the absolute URL, Host drops the port the URL does
  // not name, Accept appears because an accept type was given, and Proxy-Connection: close is
  // added.
  EXPECT_EQ(requests[1].head,
            "POST http://tsa.invalid/tsp HTTP/1.1\r\nHost: tsa.invalid\r\nConnection: close\r\n"
            "Content-Type: application/octet-stream\r\nAccept: application/octet-stream\r\n"
            "User-Agent: Transport\r\nPragma: no-cache\r\nProxy-Connection: close\r\n"
            "Content-Length: 4\r\n\r\n");
  EXPECT_EQ(requests[1].body, "body");
}

const std::vector<std::string> kKeepAlive = {"Proxy-Connection: keep-alive"};

// Builds the headers of a 407 reply: the challenge plus either a keep-alive answer, which lets the
// requester reuse the socket, or Connection: close, which forces a new one.
std::vector<std::string> Challenge(const std::string& value, bool keep_alive = true) {
  std::vector<std::string> headers = {"Proxy-Authenticate: " + value};
  headers.push_back(keep_alive ? "Proxy-Connection: keep-alive" : "Connection: close");
  return headers;
}

// Neither step closes, so the authenticated retry must arrive on the same accepted connection
// (index 0, one accept).
TEST_F(RequesterTest, BasicRoundReusesKeptAliveConnection) {
  TScriptServer proxy({{ScriptStep{Reply("407 Proxy Authentication Required", "denied",
                                         Challenge("Basic realm=\"proxy\""))},
                        ScriptStep{Reply("200 OK", "stamp")}}});
  UseProxy(proxy, true);
  std::string body;
  EXPECT_EQ(Run("http://tsa.invalid/tsp", body), HttpState::Done);
  EXPECT_EQ(body, "stamp");
  const auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(proxy.Accepted(), 1);
  EXPECT_EQ(requests[1].connection, 0);
  EXPECT_EQ(HeaderValue(requests[0].head, "Proxy-Authorization"), "");
  EXPECT_EQ(HeaderValue(requests[1].head, "Proxy-Authorization"),
            "Basic " + Base64Coder().Encode(std::string("u:") + kPassword));
  // While a challenge is being answered, the retry asks for keep-alive on both headers instead of
  // close. The body "x" is sent again in full.
  EXPECT_EQ(HeaderValue(requests[1].head, "Connection"), "keep-alive");
  EXPECT_EQ(HeaderValue(requests[1].head, "Proxy-Connection"), "keep-alive");
  EXPECT_EQ(requests[1].body, "x");
}

// The 407 closes its connection, so the Digest answer must come on a second connection (index 1).
// The reply there is chunked, which exercises body decoding after the reconnection.
TEST_F(RequesterTest, ChallengeOnClosingConnectionReconnects) {
  TScriptServer proxy(
      {{ScriptStep{Reply("407 Proxy Authentication Required", "",
                         Challenge("Digest realm=\"proxy\", nonce=\"abc\", qop=\"auth\"", false)),
                   true}},
       {ScriptStep{
           "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nstamp\r\n0\r\n\r\n"}}});
  UseProxy(proxy, true);
  std::string body;
  // Port 81 is used so the Digest uri can be checked to keep the full absolute URL, port included.
  EXPECT_EQ(Run("http://tsa.invalid:81/tsp", body), HttpState::Done);
  EXPECT_EQ(body, "stamp");
  const auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].connection, 1);
  const std::string authorization = HeaderValue(requests[1].head, "Proxy-Authorization");
  EXPECT_EQ(
      authorization.rfind(
          R"(Digest username="u", realm="proxy", nonce="abc", uri="http://tsa.invalid:81/tsp", )",
          0),
      0u)
      << authorization;
  // nc starts at 00000001 for the first use of the nonce.
  EXPECT_NE(authorization.find(R"(qop="auth", nc=00000001)"), std::string::npos);
  // The Proxy-Connection line is written once, not once per connection.
  EXPECT_EQ(requests[1].head.find("Proxy-Connection"), requests[1].head.rfind("Proxy-Connection"));
}

TEST_F(RequesterTest, NtlmHandshakeOnOneConnection) {
  // A minimal challenge message: a fixed header, then the flags appended little-endian, then eight
  // bytes 0 to 7.
  Bytes challenge = {'N', 'T', 'L', 'M', 'S', 'S', 'P', 0, 2, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0};
  const uint32_t flags = 0x00088201;  // Unicode, NTLM, NTLM2 session security
  for (int i = 0; i < 4; ++i) challenge.push_back(uint8_t(flags >> (8 * i)));
  for (int i = 0; i < 8; ++i) challenge.push_back(uint8_t(i));
  // Three steps on one kept-alive connection: a bare "NTLM" offer, which makes the requester send
  // its negotiate message; the challenge; and the final reply.
  TScriptServer proxy(
      {{ScriptStep{Reply("407 Proxy Authentication Required", "", Challenge("NTLM"))},
        ScriptStep{Reply("407 Proxy Authentication Required", "",
                         Challenge("NTLM " + Base64Coder().Encode(challenge)))},
        ScriptStep{Reply("200 OK", "stamp")}}});
  UseProxy(proxy, true);
  settings_.credentials.workstation = "WS";
  std::string body;
  EXPECT_EQ(Run("http://tsa.invalid/tsp", body), HttpState::Done);
  EXPECT_EQ(body, "stamp");
  const auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // NTLM authenticates the connection, so all three requests must share connection 0.
  EXPECT_EQ(requests[2].connection, 0);
  EXPECT_EQ(HeaderValue(requests[1].head, "Proxy-Authorization"),
            "NTLM " + Base64Coder().Encode(NtlmNegotiateMessage()));
  const std::string answer = HeaderValue(requests[2].head, "Proxy-Authorization");
  ASSERT_EQ(answer.substr(0, 5), "NTLM ");
  const auto message = Base64Coder().Decode(answer.substr(5));
  ASSERT_TRUE(message && message->size() > 64);
  EXPECT_EQ((*message)[8], 3);
  // User "u" and workstation "WS" in UTF-16LE, at the offsets their fields name.
  const auto field = [&](size_t at) {
    const Bytes& m = *message;
    const size_t offset = m[at + 4] | m[at + 5] << 8;
    return std::string(m.begin() + offset, m.begin() + offset + (m[at] | m[at + 1] << 8));
  };
  EXPECT_EQ(field(36), std::string("u\0", 2));
  EXPECT_EQ(field(44), std::string("W\0S\0", 4));
}

// With max_auth_rounds 2 the requester sends the first request plus two answered rounds, 3 in all.
// It then gives up on the third 407, so the fourth step is never used.
TEST_F(RequesterTest, EndlessChallengesStopAtTheBound) {
  settings_.max_auth_rounds = 2;
  const ScriptStep again{
      Reply("407 Proxy Authentication Required", "", Challenge("Basic realm=\"proxy\""))};
  TScriptServer proxy({{again, again, again, again}});
  UseProxy(proxy, true);
  std::string body;
  // Running out of rounds is reported as the server error of the last 407, and both lines are
  // logged.
  EXPECT_EQ(Run("http://tsa.invalid/tsp", body), HttpState::ServerError);
  EXPECT_EQ(proxy.Requests().size(), 3u);
  EXPECT_TRUE(log_.Contains(Line("THTTPThread.DoExecute", "Failed to authenticate on proxy")));
  EXPECT_TRUE(
      log_.Contains(Line("THTTPThread.DoExecute",
                         "Server reports error: HTTP/1.1 407 Proxy Authentication Required")));
}

TEST_F(RequesterTest, ProxyWithoutAuthenticationGetsNoCredentials) {
  TScriptServer proxy({{ScriptStep{
      Reply("407 Proxy Authentication Required", "", Challenge("Basic realm=\"proxy\"")), true}}});
  // authentication false: the challenge is not answered, one request is made and it carries no
  // header.
  UseProxy(proxy, false);
  std::string body;
  EXPECT_EQ(Run("http://tsa.invalid/tsp", body), HttpState::ServerError);
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(HeaderValue(proxy.Requests()[0].head, "Proxy-Authorization"), "");
}

TEST_F(RequesterTest, UnreachablePeers) {
  // A port with nothing listening gives a refused connection. The same port is used first as the
  // server and then as the proxy, so the two log messages can be told apart.
  const int port = FreePort();
  std::string body;
  EXPECT_EQ(Run("http://127.0.0.1:" + std::to_string(port) + "/", body), HttpState::Failed);
  EXPECT_TRUE(log_.Contains(Line("THTTPThread.DoExecute", "Failed to connect to server")));
  settings_.proxy.enabled = true;
  settings_.proxy.host = "127.0.0.1";
  settings_.proxy.port = port;
  // The proxy cannot be reached, and the log names the proxy, not the server.
  EXPECT_EQ(Run("http://tsa.invalid/", body), HttpState::Failed);
  EXPECT_TRUE(log_.Contains(Line("THTTPThread.DoExecute", "Failed to connect to proxy")));
}

TEST_F(RequesterTest, SilentServerTimesOut) {
  settings_.timeout_seconds = 1;
  // The server sends nothing and leaves the connection open, so only the 1-second read timeout can
  // end the exchange.
  TScriptServer server({{ScriptStep{"", false, true}}});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(HttpPost("x", server.Url(), "t", "", settings_, &log_), "");
  // 3 seconds leaves margin over the 1-second timeout while still catching a requester that waits
  // for the 5-second exchange limit.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_TRUE(log_.Contains(Line("THTTPThread.DoExecute", "Failed to read from socket")));
  EXPECT_TRUE(log_.Contains(Line("THTTPThread.DoExecute", "Socket: timed out")));
}

TEST_F(RequesterTest, ExchangeDeadlineBoundsSlowReplies) {
  // The per-read timeout is set to 0 here. Only the 1-second exchange deadline can end this run,
  // while 3 of the 10 announced body bytes have arrived.
  settings_.timeout_seconds = 0;
  settings_.exchange_timeout_seconds = 1;
  TScriptServer server(
      {{ScriptStep{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhel", false, true}}});
  const auto start = std::chrono::steady_clock::now();
  std::string body;
  // A deadline hit mid-body gives Failed, not BodyIncomplete.
  EXPECT_EQ(Run(server.Url(), body), HttpState::Failed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(RequesterTest, TerminateCancelsWaitingExchange) {
  // Both limits are 0, so Terminate is the only way the wait can end within the 2-second bound.
  settings_.timeout_seconds = 0;
  settings_.exchange_timeout_seconds = 0;
  TScriptServer server({{ScriptStep{"", false, true}}});
  const THttpRequest request = MakePostRequest("x", server.Url(), "t", "", settings_);
  TMemoryStream output;
  THTTPThread thread(request, &output, settings_, &log_);
  const auto start = std::chrono::steady_clock::now();
  thread.Start();
  while (server.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  thread.Terminate();
  thread.WaitFor();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(thread.State(), HttpState::Terminated);
  EXPECT_TRUE(log_.Contains(Line("THTTPThread.DoExecute", "Socket: cancelled")));
}

TEST_F(RequesterTest, SharedCancelEventStopsHttpPost) {
  settings_.timeout_seconds = 0;
  settings_.exchange_timeout_seconds = 0;
  TScriptServer server({{ScriptStep{"", false, true}}});
  // The event is shared with HttpPost, so another thread can stop the exchange without holding the
  // requester's thread object.
  auto cancel = std::make_shared<TCancelEvent>();
  // Sets the event only once the request has reached the server, so the cancellation hits a
  // blocked read. The lambda captures server by reference, so join must come before server is
  // destroyed.
  std::thread stopper([&] {
    while (server.Requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancel->Set();
  });
  EXPECT_EQ(HttpPost("x", server.Url(), "t", "", settings_, &log_, cancel), "");
  stopper.join();
}

}  // namespace
}  // namespace quillon::ackseal

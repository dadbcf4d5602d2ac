/*
 * Tests TControlConn over loopback against scripted TLS peers. Each test starts a peer script on
 * the peer's own thread and connects with a TServerTrust that accepts new servers into a
 * known-servers file under a temporary folder. The connection's reported errors are collected by
 * ErrorCapture, and peer_.Join is expected to return an empty string once its script ends without
 * failure. The cases cover packet ids, logon outcomes, size limits, discarded replies, stop and
 * drop wakeups, keep-alives, handle frees sent by the remote driver, connect failures and trust
 * refusal.
 */
#include "control/control_conn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "control/tests/tls_peer.h"
#include "drivers/proxy_drv_holder.h"
#include "drivers/proxy_objects.h"
#include "drivers/remote_codes.h"
#include "foundation/little_endian.h"
#include "testsupport/temp_folder.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;
using quillon::testing::TempFolder;
using testing::ErrorCapture;
using testing::LogonOutcome;
using testing::LogonSeen;
using testing::Params;
using testing::PeerSession;
using testing::SentPacket;
using testing::TlsPeer;

// A payload's single string parameter.
std::string ReplyText(TControlChannel& channel) {
  std::string text;
  // When the reply is not a single string parameter, the test fails without stopping, and the text
  // read so far is returned.
  EXPECT_TRUE(ReadStrParam(channel.ReplyBuffer(), channel.ReplyLength(), text));
  return text;
}

class ControlConnTest : public ::testing::Test {
 protected:
  bool Connect(TControlConn& conn, int port, std::string& error) {
    // InitTls must succeed before Connect; either one fills error on failure.
    return conn.InitTls(error) && conn.Connect("127.0.0.1", port, trust_, error);
  }
  void ConnectToPeer() {
    std::string error;
    ASSERT_TRUE(Connect(conn_, peer_.Port(), error)) << error;
  }
  // Sends a request and waits for its reply; false when the wait failed.
  bool Ask(uint32_t id, int32_t code = 300) {
    // False covers both a failed send and a wait that ended without a reply.
    return conn_.SendRequest(id, code, "question") && conn_.WaitReply();
  }

  TempFolder folder_;
  // Members are initialised in declaration order, so folder_ exists before trust_ builds its path
  // from it.
  TServerTrust trust_{TrustSettings{.known_servers_file = folder_ / "known_servers"},
                      TServerTrust::AcceptNewServers()};
  // Declared before peer_ and conn_, so it is destroyed after them and still captures errors they
  // report while ending.
  ErrorCapture errors_;
  TlsPeer peer_;
  // Last, so that it goes first: the peer's script sees the connection end.
  TControlConn conn_;
};

TEST(ControlConnIdsTest, IdsRunFromOneAndSkipZeroWhenTheCounterWraps) {
  TControlConn conn;
  EXPECT_EQ(conn.NextPacketId(), 1u);
  EXPECT_EQ(conn.NextPacketId(), 2u);
  // The next id after 0xFFFFFFFF would be 0, the keep-alive id, so the counter skips it and
  // returns 1.
  conn.SetPacketIdCounter(0xFFFFFFFEu);
  EXPECT_EQ(conn.NextPacketId(), 0xFFFFFFFFu);
  EXPECT_EQ(conn.NextPacketId(), 1u);
}

TEST(ControlConnIdsTest, AnUnconnectedConnectionNeitherSendsNorWaits) {
  TControlConn conn;
  // Without a connection, sending and waiting fail at once instead of blocking, and a second Stop
  // is accepted.
  EXPECT_FALSE(conn.SendPacket(1, 300, nullptr, 0));
  EXPECT_FALSE(conn.WaitReply());
  conn.Stop();
  conn.Stop();
  EXPECT_TRUE(conn.Stopped());
}

TEST_F(ControlConnTest, LogonOutcomes) {
  struct Case {
    const char* name;
    std::string password;         // the console's
    std::string server_password;  // the server's
    LogonOutcome outcome;
    const char* error;  // empty for success
  };
  // A wrong password and a refusal by the server give the same generic error, while a forged
  // server proof gets its own message, so the client checks the server's proof itself.
  const Case cases[] = {
      {"right password", "s3cret", "s3cret", LogonOutcome::kAccept, ""},
      {"empty password", "", "", LogonOutcome::kAccept, ""},
      {"wrong password", "guess", "s3cret", LogonOutcome::kAccept, "Authentication failed"},
      {"server refuses", "s3cret", "s3cret", LogonOutcome::kRejectProof, "Authentication failed"},
      {"forged server proof", "s3cret", "s3cret", LogonOutcome::kFakeServerProof,
       "Authentication failed. Server FAKED!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorCapture errors;
    TlsPeer peer;
    LogonSeen seen;
    // seen is written on the peer's thread and read only after Join.
    peer.Start([&](PeerSession& session) {
      seen = ServeLogon(session, c.server_password, c.outcome);
      session.ReadUntilClosed();
    });
    TControlConn conn;
    std::string error;
    ASSERT_TRUE(Connect(conn, peer.Port(), error)) << error;
    const bool ok = conn.Logon("admin", c.password);
    // Taken before Stop, while the reader thread whose id the challenge carries still exists.
    const int64_t reader_id = conn.ReaderThreadId();
    conn.Stop();
    EXPECT_EQ(peer.Join(), "");

    EXPECT_EQ(ok, *c.error == '\0');
    EXPECT_EQ(seen.user, "admin");
    // "<seconds.reader thread id>"
    std::smatch parts;
    // The challenge is "<seconds since the epoch.reader thread id>", and the seconds must lie
    // within a minute of now.
    ASSERT_TRUE(std::regex_match(seen.client_challenge, parts, std::regex("<(\\d+)\\.(\\d+)>")));
    EXPECT_EQ(parts[2].str(), std::to_string(reader_id));
    EXPECT_NEAR(std::stoll(parts[1].str()),
                std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count(),
                60);
    // The proof is 32 lower-case hex digits, that is, 16 bytes.
    EXPECT_TRUE(std::regex_match(seen.client_proof, std::regex("[0-9a-f]{32}")));
    if (ok) {
      EXPECT_TRUE(errors.Errors().empty());
    } else {
      // Each failure reports exactly one error, the case's own text.
      EXPECT_EQ(errors.Errors(), std::vector<std::string>{c.error});
    }
  }
}

TEST_F(ControlConnTest, AFailedLogonStopsTheConnection) {
  peer_.Start([](PeerSession& session) {
    ServeLogon(session, "s3cret", LogonOutcome::kFakeServerProof);
    session.ReadUntilClosed();
  });
  ConnectToPeer();
  EXPECT_FALSE(conn_.Logon("admin", "s3cret"));
  EXPECT_TRUE(conn_.Stopped());
  EXPECT_FALSE(conn_.SendRequest(conn_.NextPacketId(), 300, "after"));
  EXPECT_FALSE(conn_.WaitReply());
  // The peer saw the connection end.
  EXPECT_EQ(peer_.Join(), "");
}

TEST_F(ControlConnTest, PayloadsUpTo32000BytesAreTakenAndLongerOnesEndTheConnection) {
  peer_.Start([](PeerSession& session) {
    SentPacket first = session.ReadRequest();
    // A string parameter of kMaxPacketPayload - 4 bytes plus its 4-byte length fills exactly
    // kMaxPacketPayload: 31996 + 4 = 32000.
    const std::string largest(kMaxPacketPayload - 4, 'x');
    session.Reply(first.id, kRemoteOk, Params(largest));
    SentPacket second = session.ReadRequest();
    uint8_t header[kPacketHeaderSize];
    // Only a header announcing 32001 bytes is sent, with no body, so the connection must refuse on
    // the header alone.
    EncodePacketHeader(TPacketHeader{second.id, kRemoteOk, kMaxPacketPayload + 1}, header);
    session.WriteRaw(std::vector<uint8_t>(header, header + sizeof header));
    session.ReadUntilClosed();
  });
  ConnectToPeer();

  const uint32_t first = conn_.NextPacketId();
  ASSERT_TRUE(Ask(first));
  EXPECT_EQ(conn_.ReplyId(), first);
  EXPECT_EQ(conn_.ReplyLength(), kMaxPacketPayload);
  EXPECT_EQ(ReplyText(conn_), std::string(kMaxPacketPayload - 4, 'x'));
  conn_.ReleaseReply();

  // A payload the server would refuse is not sent, and the connection goes on.
  std::vector<uint8_t> too_long(kMaxPacketPayload + 1);
  // Refused locally: the send fails and the connection stays up.
  EXPECT_FALSE(conn_.SendPacket(conn_.NextPacketId(), 300, too_long.data(),
                                static_cast<uint32_t>(too_long.size())));

  // The oversized header answers this request, so the wait fails, the connection stops and "Data
  // length is too big" is reported.
  EXPECT_FALSE(Ask(conn_.NextPacketId()));
  EXPECT_TRUE(conn_.Stopped());
  EXPECT_TRUE(errors_.WaitFor("Data length is too big"));
}

TEST_F(ControlConnTest, RepliesToAbandonedRequestsAndKeepAlivesAreDiscardedInOrder) {
  peer_.Start([](PeerSession& session) {
    std::vector<uint32_t> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(session.ReadRequest().id);
    // A keep-alive reply long enough to be skipped in several pieces.
    session.Reply(kKeepAliveId, kRemoteOk, std::vector<uint8_t>(3000, 0xEE));
    session.Reply(ids[0], kRemoteOk, Params("first"));
    session.Reply(ids[1], kRemoteFailed, Params(std::string(2500, 's')));
    session.Reply(ids[2], kRemoteOk, Params("third"));
    SentPacket fourth = session.ReadRequest();
    session.Reply(fourth.id, kRemoteOk, Params("fourth"));
    session.ReadUntilClosed();
  });
  ConnectToPeer();

  const uint32_t first = conn_.NextPacketId();
  // The first request is abandoned before it is sent, and the second after, so both orders are
  // covered.
  conn_.Abandon(first);
  ASSERT_TRUE(conn_.SendRequest(first, kReqFreeHandles, "first"));
  const uint32_t second = conn_.NextPacketId();
  ASSERT_TRUE(conn_.SendRequest(second, kReqFreeHandles, "second"));
  conn_.Abandon(second);
  const uint32_t third = conn_.NextPacketId();
  ASSERT_TRUE(Ask(third));
  EXPECT_EQ(conn_.ReplyId(), third);
  EXPECT_EQ(ReplyText(conn_), "third");
  conn_.ReleaseReply();

  const uint32_t fourth = conn_.NextPacketId();
  ASSERT_TRUE(Ask(fourth));
  EXPECT_EQ(conn_.ReplyId(), fourth);
  EXPECT_EQ(ReplyText(conn_), "fourth");
  conn_.ReleaseReply();
  // Discarded replies report no error.
  EXPECT_TRUE(errors_.Errors().empty());
}

TEST_F(ControlConnTest, ADroppedConnectionWakesTheWaitingRequestWithFailure) {
  peer_.Start([](PeerSession& session) {
    session.ReadRequest();
    session.Drop();
  });
  ConnectToPeer();
  // After the peer drops, the wait fails, the connection stops, a receiving error is reported, and
  // later sends fail.
  EXPECT_FALSE(Ask(conn_.NextPacketId()));
  EXPECT_TRUE(conn_.Stopped());
  EXPECT_TRUE(errors_.WaitFor("Data receiving error"));
  EXPECT_FALSE(conn_.SendRequest(conn_.NextPacketId(), 300, "after"));
}

TEST_F(ControlConnTest, StopFromAnotherThreadWakesTheWaitingRequestWithoutAReceivingError) {
  peer_.Start([](PeerSession& session) { session.ReadUntilClosed(); });
  ConnectToPeer();
  ASSERT_TRUE(conn_.SendRequest(conn_.NextPacketId(), 300, "never answered"));
  // Stop comes from another thread while WaitReply blocks. A stop is not a receiving error, so
  // nothing is reported.
  std::thread stopper([this] {
    std::this_thread::sleep_for(100ms);
    conn_.Stop();
  });
  EXPECT_FALSE(conn_.WaitReply());
  stopper.join();
  EXPECT_TRUE(errors_.Errors().empty());
}

TEST_F(ControlConnTest, KeepAlivesGoOutWithIdZeroAndTheirRepliesAreDiscarded) {
  std::atomic<int> keep_alives{0};
  std::atomic<bool> malformed{false};
  peer_.Start([&](PeerSession& session) {
    for (;;) {
      SentPacket packet = session.ReadPacket();
      if (packet.id == kKeepAliveId) {
        // Every keep-alive must have id 0, code kReqKeepAlive and an empty payload. Its "alive"
        // reply must never be delivered as the answer to the later request.
        if (packet.code != kReqKeepAlive || !packet.payload.empty()) malformed = true;
        ++keep_alives;
        session.Reply(kKeepAliveId, kRemoteOk, Params("alive"));
        continue;
      }
      session.Reply(packet.id, kRemoteOk, Params("answer"));
      break;
    }
    session.ReadUntilClosed();
  });
  conn_.SetKeepAliveInterval(20ms);
  ConnectToPeer();
  // This waits at most 200 × 10 ms = 2 s for three keep-alives sent every 20 ms.
  for (int i = 0; i < 200 && keep_alives < 3; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GE(keep_alives.load(), 3);
  EXPECT_FALSE(malformed.load());

  const uint32_t id = conn_.NextPacketId();
  ASSERT_TRUE(Ask(id));
  EXPECT_EQ(conn_.ReplyId(), id);
  EXPECT_EQ(ReplyText(conn_), "answer");
  conn_.ReleaseReply();
}

// Many list elements while the keep-alive timer sends all the time: sends are never held up by
// the reader, and no packet is lost or torn.
TEST_F(ControlConnTest, AListingArrivesWholeWhileKeepAlivesAreSent) {
  constexpr int kItems = 300;
  peer_.Start([](PeerSession& session) {
    SentPacket request = session.ReadRequest();
    for (int i = 0; i < kItems; ++i)
      session.Reply(request.id, kRemoteElement, Params("item " + std::to_string(i)));
    session.Reply(request.id, kRemoteOk);
    session.ReadUntilClosed();
  });
  // A 1 ms interval interleaves keep-alives with the listing's 301 replies.
  conn_.SetKeepAliveInterval(1ms);
  ConnectToPeer();
  const uint32_t id = conn_.NextPacketId();
  ASSERT_TRUE(conn_.SendRequest(id, kReqDriverList));
  int items = 0;
  for (;;) {
    ASSERT_TRUE(conn_.WaitReply());
    ASSERT_EQ(conn_.ReplyId(), id);
    const int32_t code = conn_.ReplyCode();
    if (code == kRemoteElement) {
      EXPECT_EQ(ReplyText(conn_), "item " + std::to_string(items++));
    }
    conn_.ReleaseReply();
    if (code != kRemoteElement) break;
    // A slow consumer: the reader thread takes the read token back after a slice without a
    // request, fills its queue and must be woken for room; the request then reads the rest.
    if (items == 1) std::this_thread::sleep_for(500ms);
  }
  EXPECT_EQ(items, kItems);
}

// The request that read its own reply keeps the read token; once requests stop, the reader thread
// takes it back and sees the connection end without any request waiting.
TEST_F(ControlConnTest, WhenRequestsStopTheReaderThreadReadsAgain) {
  peer_.Start([](PeerSession& session) {
    SentPacket request = session.ReadRequest();
    session.Reply(request.id, kRemoteOk, Params("answer"));
    std::this_thread::sleep_for(100ms);
    session.Drop();
  });
  ConnectToPeer();
  const uint32_t id = conn_.NextPacketId();
  ASSERT_TRUE(Ask(id));
  EXPECT_EQ(ReplyText(conn_), "answer");
  conn_.ReleaseReply();
  // This waits at most 300 × 10 ms = 3 s for the reader thread to notice the drop.
  for (int i = 0; i < 300 && !conn_.Stopped(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(conn_.Stopped());
  EXPECT_TRUE(errors_.WaitFor("Data receiving error"));
}

// The remote driver over a real connection: as soon as more than 50 server handles wait to be
// freed, they travel, without waiting for a later request to carry them; otherwise a walk that
// ends leaves them open on the server.
TEST_F(ControlConnTest, HandleFreesReachTheServerAsSoonAsMoreThanFiftyWait) {
  // The promise carries the freed handles from the peer's thread to the test.
  std::promise<std::vector<uint32_t>> freed;
  std::future<std::vector<uint32_t>> heard = freed.get_future();
  peer_.Start([&freed](PeerSession& session) {
    const SentPacket packet = session.ReadRequest();
    if (packet.code != kReqFreeHandles) throw std::runtime_error("peer: frees expected");
    TltldStream payload;
    payload.WriteBuffer(packet.payload.data(), static_cast<int64_t>(packet.payload.size()));
    payload.SetPosition(0);
    int32_t driver = 0;
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    if (!ReadIntParam(payload, payload.Size(), driver) || driver != 7 ||
        !ReadBlobParam(payload, payload.Size(), bytes, size)) {
      throw std::runtime_error("peer: malformed frees");
    }
    std::vector<uint32_t> handles;
    // Handles travel as consecutive little-endian 32-bit values; trailing bytes short of four are
    // ignored.
    for (uint32_t at = 0; at + 4 <= size; at += 4) handles.push_back(LoadLe32(bytes + at));
    freed.set_value(handles);
    session.ReadUntilClosed();
  });
  ConnectToPeer();
  TProxyDrvHolder holder("Remote", TGuid{{7}}, 7, conn_);
  std::vector<uint32_t> released;
  // Handles 1001 to 1051 make 51, one more than fifty, so the last release sends the frees without
  // any request.
  for (uint32_t handle = 1001; handle <= 1051; ++handle) {
    Release(TProxyRecord::Create(&holder, kUsers, handle, nullptr, 0));
    released.push_back(handle);
  }
  ASSERT_EQ(heard.wait_for(5s), std::future_status::ready) << "no frees arrived";
  EXPECT_EQ(heard.get(), released);
  // Once sent, no frees are left waiting in the holder.
  EXPECT_TRUE(holder.PendingFrees().empty());
  conn_.Stop();
  EXPECT_EQ(peer_.Join(), "");
}

TEST_F(ControlConnTest, ConnectFailures) {
  // A port nobody listens on.
  int closed_port;
  {
    TSocketWrapper probe;
    // Port 0 lets the system pick a free port. The listener closes at the end of the block,
    // leaving a port that was free a moment ago.
    ASSERT_TRUE(probe.Listen("127.0.0.1", 0));
    closed_port = probe.LocalPort();
  }
  // A server that speaks no TLS.
  TSocketWrapper plain;
  ASSERT_TRUE(plain.Listen("127.0.0.1", 0));
  std::thread plain_server([&plain] {
    // The first client gets a plain-text greeting, so the TCP connect succeeds and the TLS
    // handshake fails.
    if (auto client = plain.Accept()) client->SendText("220 not a TLS server\r\n");
  });

  struct Case {
    const char* name;
    std::string host;
    int port;
    std::string error;
  };
  const Case cases[] = {
      {"refused", "127.0.0.1", closed_port, "Connection failed"},
      {"unknown host", "no-such-host.invalid", 11111, "Connection failed"},
      {"no TLS", "127.0.0.1", plain.LocalPort(), "SSL/TLS handshake failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TControlConn conn;
    std::string error;
    ASSERT_TRUE(conn.InitTls(error));
    EXPECT_FALSE(conn.Connect(c.host, c.port, trust_, error));
    EXPECT_EQ(error, c.error);
    // After a failed Connect, waiting returns false at once.
    EXPECT_FALSE(conn.WaitReply());
  }
  plain_server.join();
  EXPECT_TRUE(errors_.Errors().empty());
}

TEST_F(ControlConnTest, AServerTheTrustPolicyRefusesIsNotConnected) {
  peer_.Start([](PeerSession& session) { session.ReadUntilClosed(); });
  // Without AcceptNewServers and with an empty known-servers file, an unknown certificate is
  // refused. The error names host:port and the fingerprint.
  TServerTrust no_prompt(TrustSettings{.known_servers_file = folder_ / "other_known_servers"});
  std::string error;
  ASSERT_TRUE(conn_.InitTls(error));
  EXPECT_FALSE(conn_.Connect("127.0.0.1", peer_.Port(), no_prompt, error));
  EXPECT_EQ(error, "The certificate of server 127.0.0.1:" + std::to_string(peer_.Port()) +
                       " (fingerprint " + testing::ServerCertificate().fingerprint +
                       ") is not trusted");
  EXPECT_FALSE(conn_.WaitReply());
}

}  // namespace
}  // namespace quillon

/*
 * Tests the socket wrapper, the TLS context and the TLS session wrapper against the real OpenSSL
 * library, over loopback or socketpair sockets. Connect tests check the error code each kind of
 * failure leaves behind. Context tests read each setting back through the native SSL_CTX
 * accessors. Session tests run the client handshake on the test thread and the server's on a
 * second thread, because each side blocks until the other answers. Tests that provoke errors on
 * purpose end with ERR_clear_error, so those errors do not stay on the thread's OpenSSL queue for
 * later tests.
 */
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control/control_conn.h"
#include "control/socket_wrapper.h"
#include "control/ssl_wrapper.h"
#include "control/tests/tls_peer.h"
#include "foundation/error.h"

namespace quillon {
namespace {

TEST(SocketWrapperTest, ConnectFailuresLeaveTheirErrorCode) {
  int closed_port;
  {
    TSocketWrapper probe;
    ASSERT_TRUE(probe.Listen("127.0.0.1", 0));
    closed_port = probe.LocalPort();
  }
  struct Case {
    const char* name;
    std::string host;
    int port;
    int error;
  };
  // Name failures report the wrapper's own kErrorUnknownHost, while socket failures report errno
  // values; 70000 is beyond the 16-bit port range, so it expects EINVAL.
  const Case cases[] = {
      {"name that does not resolve", "no-such-host.invalid", 11111,
       TSocketWrapper::kErrorUnknownHost},
      {"empty host", "", 11111, TSocketWrapper::kErrorUnknownHost},
      {"nobody listening", "127.0.0.1", closed_port, ECONNREFUSED},
      {"port out of range", "127.0.0.1", 70000, EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSocketWrapper socket;
    ASSERT_TRUE(socket.Valid());
    EXPECT_FALSE(socket.ConnectTo(c.host, c.port));
    EXPECT_EQ(socket.LastError(), c.error);
  }
}

TEST(SocketWrapperTest, ListenAcceptSendAndReceiveCountBytes) {
  TSocketWrapper listener;
  ASSERT_TRUE(listener.Listen("127.0.0.1", 0));
  ASSERT_NE(listener.LocalPort(), 0);
  TSocketWrapper client;
  // By name as well as by address.
  ASSERT_TRUE(client.ConnectTo("localhost", listener.LocalPort())) << client.LastError();
  std::unique_ptr<TSocketWrapper> server = listener.Accept();
  ASSERT_TRUE(server);

  // A zero-length send returns 0 and is not an error; the byte counter counts only the 5 bytes of
  // "hello".
  EXPECT_EQ(client.Send("x", 0), 0);
  EXPECT_EQ(client.SendText(""), 0);
  EXPECT_EQ(client.SendText("hello"), 5);
  EXPECT_EQ(client.BytesSent(), 5u);
  char buffer[16] = {};
  int got = 0;
  // A stream socket may hand over fewer bytes per Receive than were sent, so it reads until all 5
  // have arrived.
  while (got < 5) {
    int n = server->Receive(buffer + got, static_cast<int>(sizeof buffer) - got);
    ASSERT_GT(n, 0);
    got += n;
  }
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(server->BytesReceived(), 5u);
  EXPECT_EQ(server->LastError(), 0);

  // Close shuts both directions: the other side sees the end, and sending to a closed peer
  // fails with a code instead of a signal.
  client.Close();
  EXPECT_FALSE(client.Valid());
  // A Receive result of 0 is the orderly end of the stream.
  EXPECT_EQ(server->Receive(buffer, sizeof buffer), 0);
  int sent = 0;
  // The first sends after the peer has closed can still succeed into the kernel buffer, so it
  // retries up to 100 times and stops at the first negative result.
  for (int i = 0; i < 100 && sent >= 0; ++i) sent = server->SendText("after the end");
  EXPECT_LT(sent, 0);
  EXPECT_EQ(server->LastError(), EPIPE);
}

TEST(SSLContextTest, SettingsMapToTheLibrary) {
  TSSLContext context;
  // Verify flags map as follows: 1 gives SSL_VERIFY_NONE, and 2, 4 and 8 combine into PEER,
  // FAIL_IF_NO_PEER_CERT and CLIENT_ONCE. The depth passes through unchanged.
  EXPECT_TRUE(context.SetVerify(1, 4));
  EXPECT_EQ(SSL_CTX_get_verify_mode(context.Native()), SSL_VERIFY_NONE);
  EXPECT_EQ(SSL_CTX_get_verify_depth(context.Native()), 4);
  EXPECT_TRUE(context.SetVerify(2 | 4 | 8, 2));
  EXPECT_EQ(SSL_CTX_get_verify_mode(context.Native()),
            SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT | SSL_VERIFY_CLIENT_ONCE);

  // With true as the second argument, SSL_MODE_AUTO_RETRY is set, along with the process-wide
  // minimum version (TLS 1.2 by default) and the SSLv3 ban; with false, auto-retry is cleared.
  EXPECT_TRUE(context.SetOptions(false, true));
  EXPECT_EQ(SSL_CTX_get_min_proto_version(context.Native()), TLS1_2_VERSION);
  EXPECT_NE(SSL_CTX_get_options(context.Native()) & SSL_OP_NO_SSLv3, 0u);
  EXPECT_NE(SSL_CTX_get_mode(context.Native()) & SSL_MODE_AUTO_RETRY, 0u);
  EXPECT_TRUE(context.SetOptions(false, false));
  EXPECT_EQ(SSL_CTX_get_mode(context.Native()) & SSL_MODE_AUTO_RETRY, 0u);

  EXPECT_TRUE(context.SetCipherList(kControlCipherList));
  // An unknown cipher list makes the call return false and leaves entries on the error queue,
  // which the next line clears.
  EXPECT_FALSE(context.SetCipherList("NO-SUCH-CIPHER:ANOTHER-ONE"));
  ERR_clear_error();
}

// The minimum version is one setting for the process; a test that changes it puts it back.
class MinimumTlsVersionScope {
 public:
  // The current value is saved before the new one is set, so the destructor can restore it.
  explicit MinimumTlsVersionScope(int version) : before_(MinimumTlsVersion()) {
    EXPECT_TRUE(SetMinimumTlsVersion(version));
  }
  // The destructor restores the value even when an ASSERT leaves the test body early, because
  // destructors still run.
  ~MinimumTlsVersionScope() { SetMinimumTlsVersion(before_); }
  MinimumTlsVersionScope(const MinimumTlsVersionScope&) = delete;
  MinimumTlsVersionScope& operator=(const MinimumTlsVersionScope&) = delete;

 private:
  int before_;
};

// The protocol version a client context set up now agrees with a server that speaks TLS 1.1 at
// most; 0 when the handshake fails.
int VersionWithAnOldServer() {
  int fds[2];
  // A socketpair gives two connected ends without a network; Adopt makes each wrapper the owner of
  // one descriptor.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  std::unique_ptr<TSocketWrapper> client_socket = TSocketWrapper::Adopt(fds[0]);
  std::unique_ptr<TSocketWrapper> server_socket = TSocketWrapper::Adopt(fds[1]);
  TSSLContext client_context;
  TSSLContext server_context(TlsRole::kServer);
  const testing::TestCertificate& certificate = testing::ServerCertificate();
  if (!client_context.SetOptions(false, true) ||
      !client_context.SetCipherList(kControlCipherList) ||
      !server_context.UseCertificatePem(certificate.certificate_pem, certificate.key_pem)) {
    return 0;
  }
  // The server context is forced down to TLS 1.0–1.1, with security level 0 so that the old
  // protocols and ciphers are allowed. The client context gets its minimum from the process-wide
  // setting through SetOptions.
  SSL_CTX* old = server_context.Native();
  SSL_CTX_set_security_level(old, 0);
  SSL_CTX_set_min_proto_version(old, TLS1_VERSION);
  SSL_CTX_set_max_proto_version(old, TLS1_1_VERSION);
  SSL_CTX_set_cipher_list(old, "ALL:@SECLEVEL=0");

  TRealSSL client(client_socket->Handle(), true, client_context);
  TRealSSL server(server_socket->Handle(), false, server_context);
  // Both handshakes block until the other side responds, so the server side runs on its own
  // thread.
  std::thread server_side([&] {
    server.Handshake();
    // The client learns the outcome only once the server has answered or gone.
    server_socket->Shutdown();
  });
  const bool agreed = client.Handshake();
  server_side.join();
  // A refused handshake leaves errors on the queue, which are cleared here.
  ERR_clear_error();
  // SSL_version gives the protocol the two sides negotiated, e.g. TLS1_1_VERSION once the minimum
  // has been lowered to 1.0.
  return agreed ? SSL_version(client.Native()) : 0;
}

TEST(SSLContextTest, TheMinimumVersionIsASettingThatRefusesOlderServersByDefault) {
  EXPECT_EQ(MinimumTlsVersion(), TLS1_2_VERSION);
  EXPECT_EQ(VersionWithAnOldServer(), 0);
  {
    MinimumTlsVersionScope lowered(TLS1_VERSION);
    TSSLContext context;
    ASSERT_TRUE(context.SetOptions(false, true));
    EXPECT_EQ(SSL_CTX_get_min_proto_version(context.Native()), TLS1_VERSION);
    EXPECT_EQ(VersionWithAnOldServer(), TLS1_1_VERSION);
  }
  {
    MinimumTlsVersionScope raised(TLS1_3_VERSION);
    TSSLContext context;
    ASSERT_TRUE(context.SetOptions(false, true));
    EXPECT_EQ(SSL_CTX_get_min_proto_version(context.Native()), TLS1_3_VERSION);
  }
  // SSLv3 is rejected. The value is still 1.2 because both scopes restored what they found.
  EXPECT_FALSE(SetMinimumTlsVersion(SSL3_VERSION));
  EXPECT_EQ(MinimumTlsVersion(), TLS1_2_VERSION);

  // Only the texts "1.0" to "1.3" map to versions; a bare major number, "3.0" and the empty string
  // all give 0.
  const struct {
    const char* text;
    int version;
  } names[] = {{"1.0", TLS1_VERSION},
               {"1.1", TLS1_1_VERSION},
               {"1.2", TLS1_2_VERSION},
               {"1.3", TLS1_3_VERSION},
               {"1", 0},
               {"3.0", 0},
               {"", 0}};
  for (const auto& name : names)
    EXPECT_EQ(TlsVersionFromText(name.text), name.version) << name.text;
}

TEST(SSLContextTest, ServerContextsTakeOnlyAMatchingKey) {
  const testing::TestCertificate& server = testing::ServerCertificate();
  const testing::TestCertificate other = testing::MakeCertificate("other");
  TSSLContext context(TlsRole::kServer);
  // A certificate with a key from another certificate is refused, and so is text that is not PEM.
  // The same context then still accepts the matching pair.
  EXPECT_FALSE(context.UseCertificatePem(server.certificate_pem, other.key_pem));
  EXPECT_FALSE(context.UseCertificatePem("not PEM", server.key_pem));
  EXPECT_TRUE(context.UseCertificatePem(server.certificate_pem, server.key_pem));
  ERR_clear_error();
}

TEST(RealSSLTest, ErrorTextHasOneLinePerQueuedError) {
  // ERR_new, ERR_set_debug and ERR_set_error push records straight onto the queue, giving exact
  // file, line and reason values to compare against.
  ERR_clear_error();
  ERR_new();
  ERR_set_debug("ssl/first.c", 10, "first");
  ERR_set_error(ERR_LIB_SSL, 100, nullptr);
  ERR_new();
  ERR_set_debug("crypto/second.c", 20, "second");
  ERR_set_error(ERR_LIB_X509, 101, "bad thing %d", 7);
  // Each record becomes "File: path (line); ErrCode: packed code;", with "ErrorData: text;" added
  // only when data was given. Records are joined by CRLF, and the function part of ERR_PACK is 0.
  const std::string expected =
      "File: ssl/first.c (10); ErrCode: " + std::to_string(ERR_PACK(ERR_LIB_SSL, 0, 100)) +
      ";\r\nFile: crypto/second.c (20); ErrCode: " +
      std::to_string(ERR_PACK(ERR_LIB_X509, 0, 101)) + "; ErrorData: bad thing 7;";
  EXPECT_EQ(TRealSSL::ErrorText(), expected);
  // Drained.
  EXPECT_EQ(TRealSSL::ErrorText(), "");
}

// A session pair over a socket pair: handshake, data both ways, and a write after the peer went
// that fails instead of killing the process with SIGPIPE.
TEST(RealSSLTest, SessionsRunOverAnySocketAndSurviveAPeerThatWent) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  std::unique_ptr<TSocketWrapper> client_socket = TSocketWrapper::Adopt(fds[0]);
  std::unique_ptr<TSocketWrapper> server_socket = TSocketWrapper::Adopt(fds[1]);
  TSSLContext client_context;
  ASSERT_TRUE(client_context.SetOptions(false, true));
  TSSLContext server_context(TlsRole::kServer);
  ASSERT_TRUE(server_context.SetOptions(false, true));
  const testing::TestCertificate& certificate = testing::ServerCertificate();
  ASSERT_TRUE(server_context.UseCertificatePem(certificate.certificate_pem, certificate.key_pem));

  TRealSSL client(client_socket->Handle(), true, client_context);
  // The server session is held by a pointer so it can be destroyed before its socket is closed
  // further down.
  auto server = std::make_unique<TRealSSL>(server_socket->Handle(), false, server_context);
  bool server_ok = false;
  char received[5] = {};
  std::thread server_side([&] {
    server_ok =
        server->Handshake() && server->Read(received, 5) == 5 && server->Write("pong", 4) == 4;
  });
  ASSERT_TRUE(client.Handshake());
  EXPECT_EQ(client.PeerFingerprint(), certificate.fingerprint);
  EXPECT_EQ(client.Write("ping!", 5), 5);
  char reply[4] = {};
  EXPECT_EQ(client.Read(reply, 4), 4);
  server_side.join();
  EXPECT_TRUE(server_ok);
  EXPECT_EQ(std::string(received, 5), "ping!");
  EXPECT_EQ(std::string(reply, 4), "pong");

  // With the session destroyed and its socket closed, the client writes to a peer that is gone.
  // Early writes may still be buffered, so it tries up to 100 times. The failure is reported as
  // SSL_ERROR_SYSCALL, and the process survives.
  server.reset();
  server_socket->Close();
  int written = 1;
  for (int i = 0; i < 100 && written > 0; ++i) written = client.Write("more", 4);
  EXPECT_LE(written, 0);
  EXPECT_EQ(client.ResultCode(written), SSL_ERROR_SYSCALL);
  ERR_clear_error();
}

TEST(RealSSLTest, FingerprintsAreSha256InColonHex) {
  const testing::TestCertificate& certificate = testing::ServerCertificate();
  // There are 32 digest bytes, each written as 2 hex digits, with 31 colons between them: 64 + 31
  // = 95 = 32 * 3 - 1.
  EXPECT_EQ(certificate.fingerprint.size(), 32u * 3 - 1);
  unsigned char digest[32];
  unsigned int size = 0;
  ASSERT_EQ(X509_digest(certificate.certificate.get(), EVP_sha256(), digest, &size), 1);
  char first[3];
  // The digits are upper case and followed by a colon, so the first three characters must equal
  // the first digest byte as "%02X" plus ":".
  std::snprintf(first, sizeof first, "%02X", digest[0]);
  EXPECT_EQ(certificate.fingerprint.substr(0, 3), std::string(first) + ":");
}

}  // namespace
}  // namespace quillon

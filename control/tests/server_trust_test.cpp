/*
 * Tests how TServerTrust decides whether to accept a server's certificate fingerprint, with
 * servers keyed by the lower-cased host and the port. A known-servers file pins fingerprints:
 * first use asks the prompt and stores a yes, a known match passes silently, and a change is
 * refused with the file named so the user can remove the line. For a local server, the certificate
 * file in the server's folder decides alone when it is present; without it the remote rules apply.
 * The TLS fixture runs real handshakes to check the CA file, the prompt and the local pin.
 */
#include "control/server_trust.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "control/control_conn.h"
#include "control/tests/tls_peer.h"
#include "testsupport/temp_folder.h"

namespace quillon {
namespace {

using quillon::testing::TempFolder;
using testing::ErrorCapture;
using testing::PeerSession;
using testing::TestCertificate;
using testing::TlsPeer;

constexpr char kServer[] = "mail.example:11111";
constexpr char kFirst[] = "AA:BB:CC";
constexpr char kSecond[] = "DD:EE:FF";

// A prompt that records its questions and answers as told.
struct Prompt {
  // answer is returned to every question, and asked records "host:port fingerprint" for each call,
  // in order.
  bool answer = true;
  std::vector<std::string> asked;
  TrustPrompt Hook() {
    // The lambda captures this, so the Prompt must outlive any TServerTrust that holds the hook.
    return [this](const std::string& host_port, const std::string& fingerprint) {
      asked.push_back(host_port + " " + fingerprint);
      return answer;
    };
  }
};

TEST(KnownServersTest, AServerIsPinnedOnFirstUseWithConsentAndAChangeIsRefused) {
  TempFolder folder;
  Prompt prompt;
  // The folder of the file does not exist yet.
  const std::string file = folder / "Quillon/known_servers";
  TServerTrust trust(TrustSettings{.known_servers_file = file}, prompt.Hook());
  std::string error;

  // The first accept asks once, writes the pin and creates the missing folder. The file ends up
  // with mode 0600, readable and writable by its owner only.
  EXPECT_TRUE(trust.Accept(kServer, kFirst, error)) << error;
  EXPECT_EQ(prompt.asked, std::vector<std::string>{std::string(kServer) + " " + kFirst});
  EXPECT_EQ(FindKnownServer(file, kServer), std::optional<std::string>(kFirst));
  // The empty braces zero the struct before stat fills it.
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Known: no question.
  EXPECT_TRUE(trust.Accept(kServer, kFirst, error));
  EXPECT_EQ(prompt.asked.size(), 1u);

  // Changed: refused without a question, and the pin stays.
  EXPECT_FALSE(trust.Accept(kServer, kSecond, error));
  EXPECT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(error, std::string("The certificate of server ") + kServer +
                       " has changed. Known fingerprint: " + kFirst +
                       ". Presented fingerprint: " + kSecond +
                       ". Connection refused; if the change is expected, remove the server's "
                       "line from " +
                       file + ".");
  EXPECT_EQ(FindKnownServer(file, kServer), std::optional<std::string>(kFirst));

  // Another port of the same host is another server.
  EXPECT_TRUE(trust.Accept("mail.example:11112", kSecond, error));
  EXPECT_EQ(prompt.asked.size(), 2u);
}

TEST(KnownServersTest, WithoutConsentNothingIsTrustedOrWritten) {
  TempFolder folder;
  const std::string file = folder / "known_servers";
  Prompt refusing;
  refusing.answer = false;
  std::string error;
  TServerTrust asked(TrustSettings{.known_servers_file = file}, refusing.Hook());
  // A refusing prompt and no prompt at all give the same "not trusted" text, and neither writes
  // the file.
  EXPECT_FALSE(asked.Accept(kServer, kFirst, error));
  EXPECT_EQ(error, std::string("The certificate of server ") + kServer + " (fingerprint " + kFirst +
                       ") is not trusted");
  TServerTrust no_prompt(TrustSettings{.known_servers_file = file});
  EXPECT_FALSE(no_prompt.Accept(kServer, kFirst, error));
  EXPECT_FALSE(testing::Exists(file));
  // The program may say how to come to trust the server.
  TServerTrust advised(
      TrustSettings{.known_servers_file = file, .how_to_trust = "Run again with --trust"});
  EXPECT_FALSE(advised.Accept(kServer, kFirst, error));
  EXPECT_EQ(error, std::string("The certificate of server ") + kServer + " (fingerprint " + kFirst +
                       ") is not trusted. Run again with --trust");
  // A server without a certificate is never trusted.
  TServerTrust accepting(TrustSettings{.known_servers_file = file},
                         TServerTrust::AcceptNewServers());
  // An empty fingerprint is refused even when new servers are accepted.
  EXPECT_FALSE(accepting.Accept(kServer, "", error));
  EXPECT_EQ(error, std::string("The server ") + kServer + " presented no certificate");
}

TEST(KnownServersTest, RememberingReplacesOnlyTheServersOwnLine) {
  TempFolder folder;
  const std::string file = folder / "known_servers";
  // The file mixes CRLF and LF line ends, a comment and a blank line.
  testing::WriteFile(file,
                     "# pinned servers\r\n"
                     "a.example:1 11:11\r\n"
                     "b.example:2 22:22\n"
                     "\n");
  std::string error;
  // Remembering a server drops its old line and appends the new one at the end. The other lines
  // keep their order, including the blank one, and are written back with LF endings.
  ASSERT_TRUE(RememberServer(file, "a.example:1", "33:33", error)) << error;
  EXPECT_EQ(testing::ReadFile(file),
            "# pinned servers\n"
            "b.example:2 22:22\n"
            "\n"
            "a.example:1 33:33\n");
  EXPECT_EQ(FindKnownServer(file, "b.example:2"), std::optional<std::string>("22:22"));
  EXPECT_EQ(FindKnownServer(file, "c.example:3"), std::nullopt);
  // A missing file reads as no entry rather than as an error.
  EXPECT_EQ(FindKnownServer(folder / "missing", "a.example:1"), std::nullopt);
}

TEST(KnownServersTest, KeysAreTheHostInLowerCaseAndThePort) {
  // Only the host is lower-cased; the port follows after a colon.
  EXPECT_EQ(HostPortKey("Mail.Example.COM", 11111), "mail.example.com:11111");
  EXPECT_EQ(HostPortKey("127.0.0.1", 25), "127.0.0.1:25");
}

TEST(KnownServersTest, TheDefaultFileLivesInTheApplicationDataFolder) {
  // Only the ending of the default path is compared, since the folder before it differs from one
  // machine to another.
  TServerTrust trust;
  const std::string& file = trust.KnownServersFile();
  const std::string suffix = "/Quillon/known_servers";
  ASSERT_GE(file.size(), suffix.size());
  EXPECT_EQ(file.substr(file.size() - suffix.size()), suffix);
}

TEST(LocalServerTrustTest, OnlyTheCertificateInTheServersFolderIsTrusted) {
  TempFolder folder;
  const TestCertificate& server = testing::ServerCertificate();
  const std::string file = folder / kServerCertificateFile;
  // A file that is there but holds no certificate is no reason to ask anyone else.
  testing::WriteFile(file, "no certificate");
  Prompt prompt;
  // ForLocalServer points the pin at kServerCertificateFile inside the given folder.
  TServerTrust trust = TServerTrust::ForLocalServer(
      folder.Path(), TrustSettings{.known_servers_file = folder / "known_servers"}, prompt.Hook());
  EXPECT_EQ(trust.PinnedCertificateFile(), file);
  std::string error;

  // The file exists but holds no certificate, so Accept fails with the file's path in its text.
  EXPECT_FALSE(trust.Accept("127.0.0.1:11111", server.fingerprint, error));
  EXPECT_EQ(error, "The server's certificate file (" + file + ") cannot be read");

  testing::WriteFile(file, server.certificate_pem);
  // Once the file holds the PEM, only that certificate's fingerprint passes, and any other is
  // refused with both fingerprints named.
  EXPECT_TRUE(trust.Accept("127.0.0.1:11111", server.fingerprint, error)) << error;
  EXPECT_FALSE(trust.Accept("127.0.0.1:11111", kSecond, error));
  EXPECT_EQ(error,
            "The certificate of server 127.0.0.1:11111 does not match the server's "
            "certificate file (" +
                file + "). Expected fingerprint: " + server.fingerprint +
                ". Presented fingerprint: " + kSecond + ".");
  // None of the three calls consulted the prompt.
  EXPECT_TRUE(prompt.asked.empty());
}

// A server that writes only its connection parameters: its certificate is judged as a remote
// server's is, by the CA file, the known servers and the prompt.
TEST(LocalServerTrustTest, WithoutTheCertificateFileTheRemoteRulesDecide) {
  TempFolder folder;
  const std::string known = folder / "known_servers";
  std::string error;

  // Without the certificate file, PinnedCertificateFile is empty, and with no prompt the server is
  // not trusted.
  TServerTrust refused =
      TServerTrust::ForLocalServer(folder.Path(), TrustSettings{.known_servers_file = known});
  EXPECT_EQ(refused.PinnedCertificateFile(), "");
  EXPECT_FALSE(refused.Accept("127.0.0.1:11111", kFirst, error));
  EXPECT_NE(error.find("is not trusted"), std::string::npos) << error;

  Prompt prompt;
  // With a prompt, first use is asked and pinned in the known-servers file as for a remote server,
  // and a later change is refused.
  TServerTrust asked = TServerTrust::ForLocalServer(
      folder.Path(), TrustSettings{.known_servers_file = known}, prompt.Hook());
  EXPECT_TRUE(asked.Accept("127.0.0.1:11111", kFirst, error)) << error;
  EXPECT_EQ(prompt.asked, std::vector<std::string>{std::string("127.0.0.1:11111 ") + kFirst});
  EXPECT_EQ(FindKnownServer(known, "127.0.0.1:11111"), std::optional<std::string>(kFirst));
  EXPECT_FALSE(asked.Accept("127.0.0.1:11111", kSecond, error));
  EXPECT_NE(error.find("has changed"), std::string::npos) << error;

  // The CA file setting carries over unchanged into a local-server trust.
  TServerTrust by_ca = TServerTrust::ForLocalServer(
      folder.Path(), TrustSettings{.ca_file = folder / "ca.pem", .known_servers_file = known});
  EXPECT_EQ(by_ca.CaFile(), folder / "ca.pem");
}

// The trust policies on real connections.
class TrustOverTlsTest : public ::testing::Test {
 protected:
  static const TestCertificate& Ca() {
    // Static, so the CA is made once and shared by every test that signs with it.
    static const TestCertificate ca = testing::MakeCertificate("test CA", "", nullptr, true);
    return ca;
  }

  // Connects to a peer with this certificate; the error, empty on success.
  std::string ConnectWith(const TestCertificate& certificate, TServerTrust& trust,
                          const std::string& host = "127.0.0.1") {
    // Each call starts a fresh peer with the given certificate on its own port.
    TlsPeer peer(certificate);
    peer.Start([](PeerSession& session) { session.ReadUntilClosed(); });
    TControlConn conn;
    std::string error;
    // EXPECT_TRUE records a failed InitTls without stopping, so Connect still runs and its error
    // is returned.
    EXPECT_TRUE(conn.InitTls(error));
    bool connected = conn.Connect(host, peer.Port(), trust, error);
    // Stopping closes the connection so the peer's ReadUntilClosed returns and Join can finish.
    conn.Stop();
    // A refused handshake leaves the peer's script unrun; that is no failure of the test.
    peer.Join();
    return connected ? std::string() : error;
  }

  TempFolder folder_;
  ErrorCapture errors_;
};

TEST_F(TrustOverTlsTest, ACaFileVerifiesChainAndName) {
  testing::WriteFile(folder_ / "ca.pem", Ca().certificate_pem);
  TServerTrust trust(TrustSettings{.ca_file = folder_ / "ca.pem",
                                   .known_servers_file = folder_ / "known_servers"});

  const TestCertificate issued = testing::MakeCertificate("server", "IP:127.0.0.1", &Ca());
  EXPECT_EQ(ConnectWith(issued, trust), "");
  const TestCertificate for_name =
      testing::MakeCertificate("server", "DNS:localhost,IP:127.0.0.2", &Ca());
  // Connecting by "localhost" matches the DNS name even though the IP name is another address.
  EXPECT_EQ(ConnectWith(for_name, trust, "localhost"), "");

  const std::string refused = "SSL/TLS handshake failed (server certificate not trusted: ";
  // The default test certificate is not issued by this CA, and the next one is issued by it for
  // another address; both fail the handshake with the "not trusted" prefix, which rfind at
  // position 0 checks.
  EXPECT_EQ(ConnectWith(testing::ServerCertificate(), trust).rfind(refused, 0), 0u);
  const TestCertificate other_address = testing::MakeCertificate("server", "IP:10.0.0.1", &Ca());
  EXPECT_EQ(ConnectWith(other_address, trust).rfind(refused, 0), 0u);
  // Nothing was pinned along the way.
  EXPECT_FALSE(testing::Exists(folder_ / "known_servers"));

  // An unreadable CA file fails the connection, with its path in the text.
  TServerTrust missing(TrustSettings{.ca_file = folder_ / "missing.pem"});
  EXPECT_EQ(ConnectWith(issued, missing),
            "Can't read the trusted certificates file (" + folder_ / "missing.pem" + ")");
}

TEST_F(TrustOverTlsTest, FirstUseAsksWithTheServersFingerprint) {
  Prompt prompt;
  TServerTrust trust(TrustSettings{.known_servers_file = folder_ / "known_servers"}, prompt.Hook());
  EXPECT_EQ(ConnectWith(testing::ServerCertificate(), trust), "");
  ASSERT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(prompt.asked[0].substr(0, 10), "127.0.0.1:");
  EXPECT_EQ(prompt.asked[0].substr(prompt.asked[0].find(' ') + 1),
            testing::ServerCertificate().fingerprint);
}

TEST_F(TrustOverTlsTest, LocalModeTrustsTheServersCertificateFile) {
  testing::WriteFile(folder_ / kServerCertificateFile,
                     testing::ServerCertificate().certificate_pem);
  // No known-servers file or prompt is given: the certificate file alone accepts the real server
  // and refuses an impostor at the same address.
  TServerTrust trust = TServerTrust::ForLocalServer(folder_.Path());
  EXPECT_EQ(ConnectWith(testing::ServerCertificate(), trust), "");
  const TestCertificate impostor = testing::MakeCertificate("impostor", "IP:127.0.0.1");
  const std::string error = ConnectWith(impostor, trust);
  EXPECT_NE(error.find("Expected fingerprint: " + testing::ServerCertificate().fingerprint),
            std::string::npos);
  EXPECT_NE(error.find("Presented fingerprint: " + impostor.fingerprint), std::string::npos);
}

}  // namespace
}  // namespace quillon

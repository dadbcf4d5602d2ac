// Signatures with a time-stamp: the RFC 3161 authority of the CMS tests behind a loopback HTTP
// front, reached directly and through squid with Basic and Digest proxy authentication, and a
// service that cannot be reached, which leaves the signature without a time-stamp.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "ackseal/cms/tests/tsa_fixture.h"
#include "ackseal/http/tests/squid_fixture.h"
#include "ackseal/plugin/tests/ackseal_bed.h"

namespace quillon::ackseal::testing {
namespace {

// A loopback port that nothing listens on.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

class AcksealTimestamp : public AcksealBed {
 public:
  void EnableTimestamp(const std::string& url) {
    settings_["Ackseal_TimestampEnabled"] = "1";
    settings_["Ackseal_TimestampAlgorithm"] = "0";
    settings_["Ackseal_TimestampSrvURL"] = url;
  }
  void UseProxy(int port, bool authentication) {
    settings_["Ackseal_TimestampHttpProxyEnabled"] = "1";
    settings_["Ackseal_TimestampHttpProxyHost"] = "127.0.0.1";
    settings_["Ackseal_TimestampHttpProxyPort"] = std::to_string(port);
    settings_["Ackseal_TimestampHttpProxyAuthentication"] = authentication ? "1" : "0";
    settings_["Ackseal_TimestampHttpProxyUsername"] = "signer";
    settings_["Ackseal_TimestampHttpProxyPassword"] = ScramblePassword(kProxyPassword);
  }
  // Signs content and returns what the verifier makes of the result.
  SignatureReport SignAndVerify(const std::string& content) {
    ContentStream stream(content);
    EXPECT_TRUE(Sign(&stream)) << HostRecord::Get().AllLines();
    return Verify(content, OnlySignature());
  }

  static TsaFixture& Tsa() {
    static TsaFixture tsa(QUILLON_TSA_GOST_ENGINE_PATH);
    return tsa;
  }
};

TEST_F(AcksealTimestamp, AnUnreachableServiceLeavesTheSignatureWithoutTimestamp) {
  EnableTimestamp("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/tsa");
  ASSERT_TRUE(Init()) << HostRecord::Get().AllLines();
  const SignatureReport report = SignAndVerify("notification");
  EXPECT_TRUE(report.valid) << report.failure;
  EXPECT_EQ(report.timestamp, TimestampKind::kNone);
  EXPECT_TRUE(HostRecord::Get().Logged("[Ackseal.dll] (AddTimestamp) ReplyBody is empty"))
      << HostRecord::Get().AllLines();
  EXPECT_TRUE(
      HostRecord::Get().Logged("[Ackseal.dll] (THTTPThread.DoExecute) Failed to connect to server"))
      << HostRecord::Get().AllLines();
}

TEST_F(AcksealTimestamp, TheAuthoritysTokenIsAttachedAndMatchesTheSignature) {
  TsaHttpServer server(Tsa());
  EnableTimestamp(server.Url());
  ASSERT_TRUE(Init()) << HostRecord::Get().AllLines();
  const SignatureReport report = SignAndVerify(std::string(10240, 'n'));
  EXPECT_TRUE(report.valid) << report.failure;
  EXPECT_EQ(report.timestamp, TimestampKind::kRfc3161) << HostRecord::Get().AllLines();
  EXPECT_TRUE(report.timestamp_imprint_matches);
  EXPECT_FALSE(report.timestamp_time.empty());
  EXPECT_EQ(server.Requests(), 1);
}

TEST_F(AcksealTimestamp, TheTimestampComesThroughAnAuthenticatingProxy) {
  struct Case {
    const char* what;
    quillon::testing::SquidAuth scheme;
  };
  const Case cases[] = {{"Basic", quillon::testing::SquidAuth::Basic},
                        {"Digest", quillon::testing::SquidAuth::Digest}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string missing = quillon::testing::TSquidProxy::Missing({c.scheme});
    if (!missing.empty()) {
      GTEST_SKIP() << "squid is not installed here (missing: " << missing << ")";
    }
    HostRecord::Get().Clear();
    quillon::testing::TSquidProxy proxy({c.scheme}, {"signer", kProxyPassword});
    TsaHttpServer server(Tsa());
    EnableTimestamp(server.Url());
    UseProxy(proxy.Port(), true);
    ASSERT_TRUE(Init()) << HostRecord::Get().AllLines();
    const SignatureReport report = SignAndVerify("through the proxy");
    EXPECT_TRUE(report.valid) << report.failure;
    EXPECT_EQ(report.timestamp, TimestampKind::kRfc3161)
        << HostRecord::Get().AllLines() << proxy.Logs();
    EXPECT_TRUE(report.timestamp_imprint_matches);
    exports_->fin();
  }
}

}  // namespace
}  // namespace quillon::ackseal::testing

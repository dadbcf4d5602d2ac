// Signatures with a time-stamp: the RFC 3161 authority of the CMS tests behind a loopback HTTP
// front, reached directly and through squid with Basic and Digest proxy authentication, a
// scripted proxy that asks for NTLM, and a service that cannot be reached, which leaves the
// signature without a time-stamp.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "ackseal/plugin/tests/ackseal_bed.h"
#include "foundation/mime_coder.h"
#include "testsupport/ntlm_examples.h"
#include "testsupport/script_server.h"
#include "testsupport/squid_fixture.h"
#include "testsupport/tsa_fixture.h"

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

// The LAN Manager compatibility level setting, through a proxy that asks for NTLM: the negotiate
// round, then the example's challenge (offering NTLM2 session security or not), then a reply that
// is no time-stamp. Version 1 responses depend only on the password and the server challenge and
// must be the published ones; NTLM2 session and version 2 responses carry their client challenge
// (and time), from which they are computed again.
TEST_F(AcksealTimestamp, TheNtlmLevelSettingChoosesTheResponses) {
  using K = NtlmResponseKind;
  constexpr char kLevelKey[] = "Ackseal_TimestampHttpProxyLMCompatibilityLevel";
  struct Case {
    const char* level;  // null: the key is not set
    bool ntlm2;         // the proxy offers NTLM2 session security
    K kind;
  };
  const Case cases[] = {
      {"0", false, K::LmAndNtV1},   {"0", true, K::Ntlm2Session}, {"1", false, K::LmAndNtV1},
      {"1", true, K::Ntlm2Session}, {"2", false, K::NtV1Twice},   {"2", true, K::Ntlm2Session},
      {"3", true, K::V2},           {"4", false, K::V2},          {"5", true, K::V2},
      {nullptr, true, K::V2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.level ? c.level : "not set") + (c.ntlm2 ? ", NTLM2 offered" : ""));
    HostRecord::Get().Clear();
    // Unicode, NTLM and target information, and NTLM2 session security when offered.
    const uint32_t flags = c.ntlm2 ? 0x00880201 : 0x00800201;
    const std::string keep_alive = "Proxy-Connection: keep-alive";
    TScriptServer proxy({{ScriptStep{Reply("407 Proxy Authentication Required", "",
                                           {"Proxy-Authenticate: NTLM", keep_alive})},
                          ScriptStep{Reply("407 Proxy Authentication Required", "",
                                           {"Proxy-Authenticate: NTLM " +
                                                Base64Coder().Encode(ChallengeMessage(flags)),
                                            keep_alive})},
                          ScriptStep{Reply("200 OK", "no time-stamp reply")}}});
    EnableTimestamp("http://tsa.invalid/tsa");
    UseProxy(proxy.Port(), true);
    settings_["Ackseal_TimestampHttpProxyUsername"] = "User";
    settings_["Ackseal_TimestampHttpProxyPassword"] = ScramblePassword("Password");
    if (c.level != nullptr) {
      settings_[kLevelKey] = c.level;
    } else {
      settings_.erase(kLevelKey);
    }
    ASSERT_TRUE(Init()) << HostRecord::Get().AllLines();
    ContentStream stream("notification");
    EXPECT_TRUE(Sign(&stream)) << HostRecord::Get().AllLines();
    exports_->fin();

    const std::vector<RecordedRequest> requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 3u) << HostRecord::Get().AllLines();
    const std::string answer = HeaderValue(requests[2].head, "Proxy-Authorization");
    ASSERT_EQ(answer.substr(0, 5), "NTLM ");
    const std::optional<Bytes> message = Base64Coder().Decode(answer.substr(5));
    ASSERT_TRUE(message);
    const AuthenticateFields f = ReadAuthenticate(*message);
    NtlmResponseInput input = ExampleInput();
    input.domain = u"Server";  // the challenge's target name
    if (c.kind == K::LmAndNtV1 || c.kind == K::NtV1Twice) {
      EXPECT_EQ(Hex(f.lm), c.kind == K::LmAndNtV1 ? kExampleLmV1 : kExampleNtV1);
      EXPECT_EQ(Hex(f.nt), kExampleNtV1);
      continue;
    }
    ASSERT_EQ(f.lm.size(), 24u);
    if (c.kind == K::Ntlm2Session) {
      std::copy_n(f.lm.begin(), 8, input.client_challenge.begin());
    } else {
      // The blob after the 16-byte proof: version, reserved, time, client challenge...
      ASSERT_GE(f.nt.size(), 40u);
      std::copy_n(f.lm.begin() + 16, 8, input.client_challenge.begin());
      input.filetime = 0;
      for (int i = 7; i >= 0; --i) input.filetime = input.filetime << 8 | f.nt[24 + i];
    }
    const NtlmResponses expected = ComputeNtlmResponses(c.kind, input);
    EXPECT_EQ(Hex(f.lm), Hex(expected.lm));
    EXPECT_EQ(Hex(f.nt), Hex(expected.nt));
  }
}

}  // namespace
}  // namespace quillon::ackseal::testing

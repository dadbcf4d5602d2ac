// The requester through a real squid on loopback that demands Basic or Digest credentials, in
// front of a scripted server of the test.
#include <gtest/gtest.h>

#include "ackseal/http/http_post.h"
#include "foundation/password_encoding.h"
#include "foundation/stream.h"
#include "testsupport/script_server.h"
#include "testsupport/squid_fixture.h"

#include "http_thread.h"
#include "log_capture.h"

namespace quillon::ackseal {
namespace {

using ::quillon::testing::SquidAccount;
using ::quillon::testing::SquidAuth;
using ::quillon::testing::TSquidProxy;
using testing::Reply;
using testing::ScriptStep;
using testing::TLogCapture;
using testing::TScriptServer;

// One run through squid: the schemes squid demands, the password the client sends (it may differ
// from the account's), and whether the post should get through.
struct SquidCase {
  const char* name;
  std::vector<SquidAuth> schemes;
  const char* password;  // the one the client sends
  bool accepted;
};

class SquidTest : public ::testing::TestWithParam<SquidCase> {};

TEST_P(SquidTest, PostsThroughAuthenticatingProxy) {
  const SquidCase& c = GetParam();
  // Missing names whatever the listed schemes need that is not installed. A non-empty result skips
  // the test instead of failing it.
  const std::string missing = TSquidProxy::Missing(c.schemes);
  if (!missing.empty()) GTEST_SKIP() << "squid is not installed here (missing: " << missing << ")";

  const SquidAccount account{"stamper", "Pr0xy-Secret"};
  TSquidProxy squid(c.schemes, account);
  TScriptServer server({{ScriptStep{Reply("200 OK", "time-stamp reply"), true}}});

  HttpTransportSettings settings;
  settings.timeout_seconds = 5;
  settings.exchange_timeout_seconds = 10;
  // Two rounds are enough for one challenge and one answer. The requester's time limits are longer
  // than in the loopback tests because squid sits in between.
  settings.max_auth_rounds = 2;
  settings.proxy.enabled = true;
  settings.proxy.host = "127.0.0.1";
  settings.proxy.port = squid.Port();
  settings.proxy.authentication = true;
  settings.credentials.user = account.user;
  settings.credentials.password_scrambled = ScramblePassword(c.password);
  TLogCapture log;
  const std::string body =
      HttpPost("request", server.Url("/tsp"), "application/timestamp-query", "", settings, &log);
  std::string lines;
  for (const std::string& line : log.Lines()) {
    lines += line + "\n";
    // Checks that the password the client sent, right or wrong, appears in no log line.
    EXPECT_EQ(line.find(c.password), std::string::npos);
  }
  if (c.accepted) {
    // On failure the message shows the requester's log and squid's logs, to help find which side
    // refused.
    EXPECT_EQ(body, "time-stamp reply") << lines << squid.Logs();
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].body, "request");
    // The proxy consumed the credentials; the service never sees them.
    EXPECT_EQ(testing::HeaderValue(server.Requests()[0].head, "Proxy-Authorization"), "");
  } else {
    EXPECT_EQ(body, "");
    // When the credentials are refused, squid forwards nothing, so the server records no request.
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(
        log.Contains("[Ackseal.dll] (THTTPThread.DoExecute) Failed to authenticate on proxy"))
        << lines;
  }
}

// Each case's name becomes the test's name through the lambda, so a failure names its scheme and
// password case.
INSTANTIATE_TEST_SUITE_P(
    Schemes, SquidTest,
    ::testing::Values(SquidCase{"Basic", {SquidAuth::Basic}, "Pr0xy-Secret", true},
                      SquidCase{"Digest", {SquidAuth::Digest}, "Pr0xy-Secret", true},
                      SquidCase{"BasicAndDigestOffered",
                                {SquidAuth::Basic, SquidAuth::Digest},
                                "Pr0xy-Secret",
                                true},
                      SquidCase{"WrongBasicPassword", {SquidAuth::Basic}, "wrong", false},
                      SquidCase{"WrongDigestPassword", {SquidAuth::Digest}, "wrong", false}),
    [](const ::testing::TestParamInfo<SquidCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillon::ackseal

// Basic and Digest answers, the challenge parameter parser and the choice of scheme among the
// challenges of a 407 reply.
#include <gtest/gtest.h>

#include "ackseal/http/auth_params.h"
#include "ackseal/http/http_request.h"
#include "ackseal/http/proxy_auth_choice.h"
#include "ackseal/http/proxy_auth_digest.h"
#include "foundation/password_encoding.h"

#include "log_capture.h"
#include "proxy_auth_basic.h"

namespace quillon::ackseal {
namespace {

using testing::TLogCapture;

// The password is stored only in scrambled form, and the fixed cnonce source makes Digest answers
// repeatable; log may be null.
ProxyAuthContext Context(const std::string& user, const std::string& password, IHttpLog* log) {
  ProxyAuthContext context;
  context.credentials.user = user;
  context.credentials.password_scrambled = ScramblePassword(password);
  context.sources.cnonce = [] { return std::string("0a4f113b"); };
  context.log = log;
  return context;
}

TEST(AuthParams, ParsesQuotedAndBareValues) {
  using Items = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* text;
    Items items;
  };
  // Names come back upper-cased, backslash escapes inside quotes are removed, items with no comma
  // between them still split, and leading blanks are skipped.
  const Case cases[] = {
      {R"(realm="a b", nonce="x\"y\\z", qop="auth,auth-int")",
       {{"REALM", "a b"}, {"NONCE", R"(x"y\z)"}, {"QOP", "auth,auth-int"}}},
      {"stale=false, algorithm=MD5", {{"STALE", "false"}, {"ALGORITHM", "MD5"}}},
      {R"(realm="r"nonce="n")", {{"REALM", "r"}, {"NONCE", "n"}}},
      {R"(  realm="r",nonce="n")", {{"REALM", "r"}, {"NONCE", "n"}}},
      // Parsing stops where no item fits; what came before is kept.
      {R"(realm="r", @bad="x", nonce="n")", {{"REALM", "r"}}},
      {R"(realm="unterminated)", {}},
      {"", {}},
  };
  // Each case compares the whole ordered list, so an extra, missing or reordered item fails it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseAuthParams(c.text), c.items);
  }
}

TEST(BasicScheme, NeedsRealmAndEncodesUserAndPassword) {
  TLogCapture log;
  const ProxyAuthContext context = Context("Aladdin", "open sesame", &log);
  TProxyAuthenticateBasic basic(context);
  // Without a realm Basic refuses the challenge and logs the reason; a later call with a realm is
  // still accepted on the same object.
  EXPECT_FALSE(basic.SetParams("charset=\"UTF-8\""));
  EXPECT_TRUE(
      log.Contains("[Ackseal.dll] (TProxyAuthenticateBasic.SetParams) Realm not specified"));
  ASSERT_TRUE(basic.SetParams("realm=\"WallyWorld\""));
  EXPECT_EQ(basic.GetAuthorization(THttpRequest{}), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

// Every case adds its parameters to the same realm, nonce and opaque; the answer carries opaque
// back, and adds cnonce, qop and nc only when the challenge offered a qop.
TEST(DigestScheme, AnswersKnownExamples) {
  // Expected responses: RFC 2617 section 3.5 for auth, the same values under the other rules.
  struct Case {
    const char* name;
    const char* extra_params;
    const char* method;
    const char* body;
    const char* response;
    const char* suffix;
  };
  // The auth-int case hashes the request body, and the md5-sess case shows that the algorithm
  // value matches in any case.
  const Case cases[] = {
      {"auth (RFC 2617 example)", R"(, qop="auth")", "GET", "", "6629fae49393a05397450978507c4ef1",
       R"(, cnonce="0a4f113b", qop="auth", nc=00000001)"},
      {"no qop", "", "GET", "", "670fd8c2df070c60b045671b8b24ff02", ""},
      {"auth-int wins over auth", R"(, qop="auth, auth-int")", "POST", "request body",
       "ba30b8fddecc286810debd838c8654bd", R"(, cnonce="0a4f113b", qop="auth-int", nc=00000001)"},
      {"MD5-sess without qop", ", algorithm=MD5-sess", "POST", "",
       "c304a80cdfb7db8057ce31a69d12cf5c", ""},
      {"MD5-sess with auth", R"(, algorithm="md5-sess", qop="auth")", "POST", "",
       "3acf7456ee8a0f9def581bcfc1b5b99e", R"(, cnonce="0a4f113b", qop="auth", nc=00000001)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh context and authenticator per case keeps the nonce count at its first value,
    // 00000001.
    const ProxyAuthContext context = Context("Mufasa", "Circle Of Life", nullptr);
    TProxyAuthenticateDigest digest(context);
    ASSERT_TRUE(digest.SetParams(
        std::string(R"(realm="testrealm@host.com", nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", )"
                    R"(opaque="5ccc069c403ebaf9f0171e9517f40e41")") +
        c.extra_params));
    THttpRequest request;
    request.method = c.method;
    request.path = "/dir/index.html";
    request.body = c.body;
    EXPECT_EQ(
        digest.GetAuthorization(request),
        std::string(R"(Digest username="Mufasa", realm="testrealm@host.com", )"
                    R"(nonce="dcd98b7102dd2f0e8b11d0f600bfb0c093", uri="/dir/index.html", )") +
            "response=\"" + c.response + R"(", opaque="5ccc069c403ebaf9f0171e9517f40e41")" +
            c.suffix);
  }
}

TEST(DigestScheme, NeedsRealmAndDrawsFreshCnonce) {
  TLogCapture log;
  ProxyAuthContext context = Context("u", "p", &log);
  // With no cnonce source the scheme draws its own, which the test checks for length 32 and for
  // change between calls.
  context.sources.cnonce = nullptr;
  TProxyAuthenticateDigest digest(context);
  EXPECT_FALSE(digest.SetParams(R"(nonce="n")"));
  EXPECT_TRUE(
      log.Contains("[Ackseal.dll] (TProxyAuthenticateDigest.SetParams) Realm not specified"));
  ASSERT_TRUE(digest.SetParams(R"(realm="r", nonce="n", qop="auth")"));
  const std::string first = digest.GetAuthorization(THttpRequest{});
  const std::string second = digest.GetAuthorization(THttpRequest{});
  const auto cnonce = [](const std::string& value) {
    // Adding 8 skips the text cnonce=" itself, so the substring starts at the value.
    const size_t at = value.find("cnonce=\"") + 8;
    return value.substr(at, value.find('"', at) - at);
  };
  EXPECT_EQ(cnonce(first).size(), 32u);
  EXPECT_NE(cnonce(first), cnonce(second));
  // This challenge had no opaque, so none may appear in the answer.
  EXPECT_EQ(digest.GetAuthorization(THttpRequest{}).find("opaque"), std::string::npos);
}

TEST(SchemeChoice, PicksStrongestOfferedScheme) {
  struct Case {
    const char* name;
    std::vector<std::string> offers;
    const char* chosen;  // null: none
    const char* log;     // a line that must appear, or null
  };
  // The ranking shown is NTLM over Digest over Basic, whatever the order of offers; Negotiate and
  // Kerberos are passed over, and a scheme that refuses its parameters yields to the next one.
  const Case cases[] = {
      {"NTLM over Digest and Basic",
       {"Basic realm=\"r\"", "Digest realm=\"r\"", "NTLM"},
       "NTLM",
       nullptr},
      {"Digest over Basic",
       {"Basic realm=\"r\"", "Digest realm=\"r\", nonce=\"n\""},
       "DIGEST",
       nullptr},
      {"Negotiate skipped", {"Negotiate", "NTLM"}, "NTLM", nullptr},
      {"a refused Digest falls back to Basic",
       {"Digest nonce=\"n\"", "Basic realm=\"r\""},
       "BASIC",
       "[Ackseal.dll] (TProxyAuthenticateDigest.SetParams) Realm not specified"},
      {"only Negotiate",
       {"Negotiate", "Kerberos"},
       nullptr,
       "[Ackseal.dll] (THTTPThread.DoExecute.HandleProxyAuthenticate) Authentication types "
       "suggested by server: Negotiate,Kerberos but:  not supported"},
      {"no challenge",
       {},
       nullptr,
       "[Ackseal.dll] (THTTPThread.DoExecute.HandleProxyAuthenticate) EntityHeader.ProxyAuthList "
       "= nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLogCapture log;
    const ProxyAuthContext context = Context("u", "p", &log);
    std::unique_ptr<TProxyAuthenticateAbstract> authenticator;
    // The return value is true exactly when an authenticator is left in place.
    EXPECT_EQ(HandleProxyAuthenticate(c.offers, authenticator, context), c.chosen != nullptr);
    if (c.chosen != nullptr) {
      ASSERT_TRUE(authenticator);
      // SchemeName is the upper-cased name for Digest and Basic and NTLM for NTLM.
      EXPECT_EQ(authenticator->SchemeName(), c.chosen);
    } else {
      EXPECT_FALSE(authenticator);
    }
    if (c.log != nullptr) {
      EXPECT_TRUE(log.Contains(c.log));
    }
  }
}

// After the first round the authenticator is kept: a later round only takes a challenge of the
// same scheme, updating its realm, and fails with a log line when that scheme is not offered.
TEST(SchemeChoice, LaterRoundsStayWithTheChosenScheme) {
  TLogCapture log;
  const ProxyAuthContext context = Context("u", "p", &log);
  std::unique_ptr<TProxyAuthenticateAbstract> authenticator;
  ASSERT_TRUE(HandleProxyAuthenticate({"Basic realm=\"r\""}, authenticator, context));
  EXPECT_TRUE(HandleProxyAuthenticate({"Digest realm=\"x\"", "Basic realm=\"r2\""}, authenticator,
                                      context));
  EXPECT_EQ(static_cast<TProxyAuthenticateBasic&>(*authenticator).Realm(), "r2");
  EXPECT_FALSE(HandleProxyAuthenticate({"Digest realm=\"x\""}, authenticator, context));
  EXPECT_TRUE(log.Contains(
      "[Ackseal.dll] (THTTPThread.DoExecute.HandleProxyAuthenticate) Authentication types "
      "suggested by server: Digest realm=\"x\" but: BASIC expected"));
}

}  // namespace
}  // namespace quillon::ackseal

// MD4 and the NTLM responses against published known answers (RFC 1320; the MS-NLMP examples
// with user "User", domain "Domain", password "Password", server challenge 0123456789abcdef,
// client challenge aa..aa and time 0), the challenge parser, the authenticate message and the
// rounds of the NTLM scheme.
#include <gtest/gtest.h>

#include <string>

#include "ackseal/http/http_request.h"
#include "ackseal/http/ntlm_messages.h"
#include "ackseal/http/ntlm_responses.h"
#include "ackseal/http/proxy_auth_ntlm.h"
#include "foundation/md5.h"
#include "foundation/mime_coder.h"
#include "foundation/password_encoding.h"
#include "platform/codepage.h"
#include "testsupport/ntlm_examples.h"

#include "log_capture.h"
#include "md4.h"

namespace quillon::ackseal {
namespace {

using testing::AuthenticateFields;
using testing::ChallengeMessage;
using testing::ExampleInput;
using testing::FromHex;
using testing::Hex;
using testing::kExampleLmV1;
using testing::kExampleNtV1;
using testing::kExampleTargetInfo;
using testing::ReadAuthenticate;
using testing::TLogCapture;

// Views the text's bytes as unsigned bytes without copying, as Md4Sum takes them.
std::span<const uint8_t> Span(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(Md4, KnownAnswers) {
  struct Case {
    std::string text;
    const char* digest;
  };
  // The cases run from empty input to 80 characters, which spans more than one 64-byte block.
  const Case cases[] = {
      {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
      {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {"message digest", "d9130a8164549fe818874806e1c7014b"},
      {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "e33b4ddc9c38f2199c3e7b164fcc0536"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Hex(Md4Sum(Span(c.text))), c.digest);
  }
}

TEST(NtlmResponses, PasswordHashes) {
  // The LM hash takes a narrow password and the NT hashes take UTF-16 text.
  EXPECT_EQ(Hex(LmOwfV1("Password")), "e50ad92fe673450930a80f8c0a5b027b");
  EXPECT_EQ(Hex(NtOwfV1(u"Password")), "a46ecfd7d3e5be03630ec990b6f5164d");
  EXPECT_EQ(Hex(NtOwfV2(u"Password", u"User", u"Domain")), "0cf446880e611facb7821b2f543912ed");
  // The user name is upper-cased, the domain is not.
  EXPECT_EQ(NtOwfV2(u"Password", u"uSeR", u"Domain"), NtOwfV2(u"Password", u"User", u"Domain"));
  EXPECT_NE(NtOwfV2(u"Password", u"User", u"DOMAIN"), NtOwfV2(u"Password", u"User", u"Domain"));
}

TEST(NtlmResponses, PublishedExamples) {
  struct Case {
    const char* name;
    NtlmResponseKind kind;
    const char* lm;
    // Only as many hex characters as the expected text holds are compared, so the version 2 case
    // checks the first 16 bytes here and the rest below.
    const char* nt_prefix;  // the whole NT response, or its first 16 bytes for version 2
  };
  const Case cases[] = {
      {"NTLM v1", NtlmResponseKind::LmAndNtV1, kExampleLmV1, kExampleNtV1},
      {"NTLM v1 in both fields", NtlmResponseKind::NtV1Twice, kExampleNtV1, kExampleNtV1},
      {"NTLM2 session", NtlmResponseKind::Ntlm2Session,
       "aaaaaaaaaaaaaaaa00000000000000000000000000000000",
       "7537f803ae367128ca458204bde7caf81e97ed2683267232"},
      {"NTLM v2", NtlmResponseKind::V2, "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa",
       "68cd0ab851e51c96aabc927bebef6a1c"},
  };
  const NtlmResponseInput input = ExampleInput();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NtlmResponses responses = ComputeNtlmResponses(c.kind, input);
    EXPECT_EQ(Hex(responses.lm), c.lm);
    const std::string nt = Hex(responses.nt);
    EXPECT_EQ(nt.substr(0, std::string(c.nt_prefix).size()), c.nt_prefix);
    if (c.kind == NtlmResponseKind::V2) {
      // After the 16-byte proof the version 2 response holds a leading eight bytes, eight zero
      // bytes from time 0, the client challenge, four zero bytes, the target information and four
      // more zero bytes.
      EXPECT_EQ(nt.substr(32),
                "0101000000000000"
                "0000000000000000"
                "aaaaaaaaaaaaaaaa"
                "00000000" +
                    std::string(kExampleTargetInfo) + "00000000");
    }
  }
}

TEST(NtlmResponses, CompatibilityLevelChoosesResponses) {
  using K = NtlmResponseKind;
  struct Case {
    int level;
    K without_ntlm2;
    K with_ntlm2;
  };
  // Levels 0 to 2 give version 1 responses unless NTLM2 session security is offered; 3 to 5 always
  // give version 2; values outside 0 to 5, such as 6 or -1, act like version 2 without NTLM2 and
  // take NTLM2 session with it.
  const Case cases[] = {
      {0, K::LmAndNtV1, K::Ntlm2Session},
      {1, K::LmAndNtV1, K::Ntlm2Session},
      {2, K::NtV1Twice, K::Ntlm2Session},
      {3, K::V2, K::V2},
      {4, K::V2, K::V2},
      {5, K::V2, K::V2},
      {6, K::V2, K::Ntlm2Session},
      {-1, K::V2, K::Ntlm2Session},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(ChooseNtlmResponse(c.level, false), c.without_ntlm2);
    EXPECT_EQ(ChooseNtlmResponse(c.level, true), c.with_ntlm2);
  }
}

TEST(NtlmChallenge, ParsesOrRefuses) {
  const uint32_t flags = 0xE28A8235;  // Unicode, NTLM2, target information among them
  const Bytes good = ChallengeMessage(flags);
  struct Case {
    const char* name;
    Bytes message;
    bool ok;
  };
  // Each broken case copies the valid message and overwrites one byte, so only that field differs.
  auto with = [&good](size_t at, uint8_t value) {
    Bytes m = good;
    m[at] = value;
    return m;
  };
  const Case cases[] = {
      {"valid", good, true},
      {"valid without target information", ChallengeMessage(0x00000201), true},
      {"cut to 32 bytes", Bytes(good.begin(), good.begin() + 32), false},
      {"shorter than 32 bytes", Bytes(good.begin(), good.begin() + 31), false},
      {"bad signature", with(0, 'X'), false},
      {"type 1", with(8, 1), false},
      {"target name beyond the end", with(16, 0xF0), false},
      {"target name length beyond the end", with(12, 0xFF), false},
      {"target information beyond the end", with(44, 0xF0), false},
      {"target information announced but message too short",
       [&] {
         Bytes m(good.begin(), good.begin() + 40);
         // Zeroing bytes 12 to 19 removes the target name fields, so only the announced target
         // information can make this 40-byte message fail.
         m[12] = m[13] = m[14] = m[15] = m[16] = m[17] = m[18] = m[19] = 0;
         return m;
       }(),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parsed = ParseNtlmChallenge(c.message);
    EXPECT_EQ(parsed.has_value(), c.ok);
  }
  const auto parsed = ParseNtlmChallenge(good);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->flags, flags);
  EXPECT_EQ(Hex(parsed->server_challenge), "0123456789abcdef");
  EXPECT_EQ(parsed->target_name, Utf16LeBytes(u"Server"));
  EXPECT_EQ(Hex(parsed->target_info), kExampleTargetInfo);

  // A valid minimal message: empty target name at offset 32, no target information.
  Bytes minimal = FromHex(
      "4e544c4d53535000"
      "02000000"
      "0000000020000000"
      "01000000"
      "0123456789abcdef");
  EXPECT_TRUE(ParseNtlmChallenge(minimal));
}

// The fixture fixes user, password, workstation, an all-0xaa client challenge and time 0 so the
// answers match the published examples; it restores the code page and checks that no log line
// contains the password text.
class NtlmSchemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_code_page_ = platform::AnsiCodePage();
    context_.credentials.user = "User";
    context_.credentials.password_scrambled = ScramblePassword("Password");
    context_.credentials.workstation = "COMPUTER";
    context_.sources.client_challenge = [] {
      NtlmChallenge8 c;
      c.fill(0xaa);
      return c;
    };
    context_.sources.filetime = [] { return uint64_t(0); };
    context_.log = &log_;
  }
  void TearDown() override {
    platform::SetAnsiCodePage(saved_code_page_);
    for (const std::string& line : log_.Lines())
      EXPECT_EQ(line.find("Password"), std::string::npos);
  }

  std::string saved_code_page_;
  ProxyAuthContext context_;
  TLogCapture log_;
};

TEST_F(NtlmSchemeTest, RunsTwoRoundsThenStops) {
  context_.credentials.lm_compatibility_level = 3;
  TProxyAuthenticateNTLM_Internal ntlm(context_);
  // The first round starts from empty parameters and answers with the first message; the second
  // takes the challenge, with the blanks around it accepted.
  ASSERT_TRUE(ntlm.SetParams(""));
  EXPECT_EQ(ntlm.GetAuthorization(THttpRequest{}),
            "NTLM TlRMTVNTUAABAAAAB4IIoAAAAAAAAAAAAAAAAAAAAAA=");
  // The example's challenge target is "Server"; the version 2 hash takes it as the domain, so
  // the response is checked against a hash over that name.
  ASSERT_TRUE(ntlm.SetParams(" " + Base64Coder().Encode(ChallengeMessage(0xE28A8235)) + " "));
  const std::string answer = ntlm.GetAuthorization(THttpRequest{});
  ASSERT_EQ(answer.substr(0, 5), "NTLM ");
  const auto message = Base64Coder().Decode(answer.substr(5));
  ASSERT_TRUE(message);
  const AuthenticateFields f = ReadAuthenticate(*message);
  EXPECT_EQ(f.domain, Utf16LeBytes(u"Server"));
  EXPECT_EQ(f.user, Utf16LeBytes(u"User"));
  EXPECT_EQ(f.workstation, Utf16LeBytes(u"COMPUTER"));
  EXPECT_TRUE(f.session_key.empty());
  // The answered flags are the challenge flags with the bits of 0x02070000 cleared.
  EXPECT_EQ(f.flags, 0xE28A8235u & ~0x02070000u);
  NtlmResponseInput input = ExampleInput();
  input.domain = u"Server";
  const NtlmResponses expected = ComputeNtlmResponses(NtlmResponseKind::V2, input);
  EXPECT_EQ(f.lm, expected.lm);
  EXPECT_EQ(f.nt, expected.nt);
  // A third challenge ends the exchange.
  EXPECT_FALSE(ntlm.SetParams(""));
}

TEST_F(NtlmSchemeTest, NamesFollowCodePageAndUnicodeFlag) {
  // Under windows-1251 the user name is converted to UTF-16LE when the challenge carries the
  // Unicode flag and passed as code-page bytes when it does not; the workstation name follows the
  // same rule.
  platform::SetAnsiCodePage("WINDOWS-1251");
  context_.credentials.user = "\xC8\xE2\xE0\xED";  // a Cyrillic name in windows-1251
  context_.credentials.lm_compatibility_level = 0;
  for (const bool unicode : {true, false}) {
    SCOPED_TRACE(unicode);
    TProxyAuthenticateNTLM_Internal ntlm(context_);
    ASSERT_TRUE(ntlm.SetParams(""));
    ntlm.GetAuthorization(THttpRequest{});
    // Without NTLM2 session security at level 0: LM and NT version 1 responses.
    ASSERT_TRUE(
        ntlm.SetParams(Base64Coder().Encode(ChallengeMessage(unicode ? 0x00000201 : 0x00000202))));
    const auto message = Base64Coder().Decode(ntlm.GetAuthorization(THttpRequest{}).substr(5));
    ASSERT_TRUE(message);
    const AuthenticateFields f = ReadAuthenticate(*message);
    if (unicode) {
      EXPECT_EQ(Hex(f.user), "1804320430043d04");
      EXPECT_EQ(f.workstation, Utf16LeBytes(u"COMPUTER"));
    } else {
      EXPECT_EQ(Hex(f.user), "c8e2e0ed");
      EXPECT_EQ(f.workstation, Bytes({'C', 'O', 'M', 'P', 'U', 'T', 'E', 'R'}));
    }
    // The password does not change between the two passes, so both yield the same version 1
    // responses.
    EXPECT_EQ(Hex(f.lm), kExampleLmV1);
    EXPECT_EQ(Hex(f.nt), kExampleNtV1);
  }
}

TEST_F(NtlmSchemeTest, BadChallengeTextIsLogged) {
  struct Case {
    const char* params;
    const char* log;
  };
  // Each case first reaches the round after the first message, so SetParams parses the text as a
  // challenge; a valid Base64 first message is refused by the challenge parser with no particular
  // log line.
  const Case cases[] = {
      {"  ", "[Ackseal.dll] (TProxyAuthenticateNTLM_Internal.SetParams) Param string is empty"},
      {"#$%&",
       "[Ackseal.dll] (TProxyAuthenticateNTLM_Internal.SetParams) Cannot BASE64 decode "
       "string: #$%&"},
      {"TlRMTVNTUAABAAAAB4IIoAAAAAAAAAAAAAAAAAAAAAA=", nullptr},  // a type 1, not a challenge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    TProxyAuthenticateNTLM_Internal ntlm(context_);
    ASSERT_TRUE(ntlm.SetParams(""));
    ntlm.GetAuthorization(THttpRequest{});
    EXPECT_FALSE(ntlm.SetParams(c.params));
    if (c.log != nullptr) {
      EXPECT_TRUE(log_.Contains(c.log));
    }
  }
}

}  // namespace
}  // namespace quillon::ackseal

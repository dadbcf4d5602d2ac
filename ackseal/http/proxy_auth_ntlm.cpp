/*
 * Runs the client side of an NTLM exchange over two request rounds. One counter, shared by
 * SetParams and GetAuthorization, steps through four stages: accept the first challenge, send the
 * negotiate message, decode the Base64 server challenge into the client, and send the authenticate
 * message. The client builds that message from the kept challenge, the credentials, a fresh client
 * challenge and the time. It wipes the clear password once the responses are computed.
 */
#include "ackseal/http/proxy_auth_ntlm.h"

#include <unistd.h>

#include "ackseal/http/http_log.h"
#include "foundation/ascii_text.h"
#include "foundation/mime_coder.h"
#include "foundation/password_encoding.h"
#include "foundation/secret.h"
#include "platform/codepage.h"

namespace quillon::ackseal {
namespace {

std::string_view AsText(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The domain the challenge named, as text for the version 2 hash.
std::u16string DomainText(const NtlmChallengeMessage& challenge) {
  if (!(challenge.flags & kNtlmNegotiateUnicode)) {
    return platform::AnsiToWide(AsText(challenge.target_name));
  }
  std::u16string text;
  // With the Unicode flag, the target name is UTF-16LE: bytes 0x44 0x00 give 'D', and an odd
  // trailing byte is ignored.
  for (size_t i = 0; i + 1 < challenge.target_name.size(); i += 2) {
    text += char16_t(challenge.target_name[i] | challenge.target_name[i + 1] << 8);
  }
  return text;
}

}  // namespace

std::string LocalComputerName() {
  // One byte is held back and the buffer is zeroed, so the name stays terminated even if
  // gethostname truncates it; "pc1.corp.local" becomes "pc1".
  char name[256] = {};
  if (gethostname(name, sizeof(name) - 1) != 0) return {};
  std::string text(name);
  return text.substr(0, text.find('.'));
}

bool TNTLM_Client::ReadChallenge(std::span<const uint8_t> message) {
  auto challenge = ParseNtlmChallenge(message);
  if (!challenge) return false;
  challenge_ = std::move(challenge);
  return true;
}

Bytes TNTLM_Client::AuthenticateMessage() const {
  // Without a challenge read, the message is empty.
  if (!challenge_) return {};
  const ProxyCredentials& credentials = context_.credentials;
  const ProxyAuthSources& sources = context_.sources;
  const bool unicode = challenge_->flags & kNtlmNegotiateUnicode;

  NtlmResponseInput input;
  input.password = UnscramblePassword(credentials.password_scrambled);
  input.password_wide = platform::AnsiToWide(input.password);
  input.user = platform::AnsiToWide(credentials.user);
  input.domain = DomainText(*challenge_);
  input.server_challenge = challenge_->server_challenge;
  input.client_challenge =
      sources.client_challenge ? sources.client_challenge() : RandomClientChallenge();
  input.filetime = sources.filetime ? sources.filetime() : SystemFiletime();
  input.target_info = challenge_->target_info;

  // The compatibility level, together with whether the server offered NTLM2 session security,
  // chooses which responses are computed.
  const NtlmResponseKind kind = ChooseNtlmResponse(credentials.lm_compatibility_level,
                                                   challenge_->flags & kNtlmNegotiateNtlm2);
  const NtlmResponses responses = ComputeNtlmResponses(kind, input);
  WipeAndClear(input.password);
  WipeAndClear(input.password_wide);

  const std::string workstation =
      credentials.workstation.empty() ? LocalComputerName() : credentials.workstation;
  return NtlmAuthenticateMessage(*challenge_, responses, NtlmNameBytes(credentials.user, unicode),
                                 NtlmNameBytes(workstation, unicode));
}

TNTLM_Client& TProxyAuthenticateNTLM_Internal::Client() {
  if (!client_) client_ = std::make_unique<TNTLM_Client>(context_);
  return *client_;
}

bool TProxyAuthenticateNTLM_Internal::SetParams(std::string_view params) {
  // The expected order is SetParams at 0, GetAuthorization at 1, SetParams at 2 and
  // GetAuthorization at 3; the counter advances on every call, whatever the result.
  const int round = round_++;
  if (round == 0) return true;
  if (round != 2) return false;
  const std::string text(Trim(params));
  if (text.empty()) {
    LogTo(context_.log, "TProxyAuthenticateNTLM_Internal.SetParams", "Param string is empty");
    return false;
  }
  const auto bytes = Base64Coder().Decode(text);
  if (!bytes) {
    LogTo(context_.log, "TProxyAuthenticateNTLM_Internal.SetParams",
          "Cannot BASE64 decode string: " + text);
    return false;
  }
  return Client().ReadChallenge(*bytes);
}

std::string TProxyAuthenticateNTLM_Internal::GetAuthorization(const THttpRequest&) {
  const int round = round_++;
  if (round == 1) return "NTLM " + Base64Coder().Encode(Client().NegotiateMessage());
  if (round == 3) return "NTLM " + Base64Coder().Encode(Client().AuthenticateMessage());
  // Any other round yields an empty value.
  return {};
}

}  // namespace quillon::ackseal

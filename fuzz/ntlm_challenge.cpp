// Parses arbitrary bytes as an NTLM challenge message. A message that parses must name only
// bytes inside it; an authenticate message is then built for it at every response level and
// read back field by field. The same bytes also go through the scheme's Base64 round.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "ackseal/http/http_request.h"
#include "ackseal/http/ntlm_messages.h"
#include "ackseal/http/proxy_auth_ntlm.h"
#include "foundation/mime_coder.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace quillon;
using namespace quillon::ackseal;

using quillon::testing::Check;

uint32_t Get32(const Bytes& m, size_t at) {
  return uint32_t(m[at]) | uint32_t(m[at + 1]) << 8 | uint32_t(m[at + 2]) << 16 |
         uint32_t(m[at + 3]) << 24;
}

void CheckAuthenticate(const Bytes& m) {
  Check(m.size() >= 64);
  for (size_t at = 12; at <= 52; at += 8) {
    const size_t length = m[at] | m[at + 1] << 8;
    const size_t offset = Get32(m, at + 4);
    Check(offset >= 64 && offset <= m.size() && length <= m.size() - offset);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> message(data, size);
  const auto challenge = ParseNtlmChallenge(message);
  if (challenge) {
    Check(size >= 32);
    Check(challenge->target_name.size() <= size);
    Check(challenge->target_info.size() <= size);
    if (challenge->flags & kNtlmNegotiateTargetInfo)
      Check(size >= 48);
    else
      Check(challenge->target_info.empty());
  }

  ProxyAuthContext context;
  context.credentials.user = "user";
  context.credentials.workstation = "WS";
  context.credentials.lm_compatibility_level = size > 0 ? data[0] % 7 : 3;
  context.sources.client_challenge = [] { return NtlmChallenge8{}; };
  context.sources.filetime = [] { return uint64_t(0); };
  TProxyAuthenticateNTLM_Internal ntlm(context);
  Check(ntlm.SetParams(""));
  ntlm.GetAuthorization(THttpRequest{});
  const bool accepted = ntlm.SetParams(Base64Coder().Encode(message));
  Check(accepted == challenge.has_value());
  if (accepted) {
    const std::string answer = ntlm.GetAuthorization(THttpRequest{});
    Check(answer.rfind("NTLM ", 0) == 0);
    const auto bytes = Base64Coder().Decode(answer.substr(5));
    Check(bytes.has_value());
    CheckAuthenticate(*bytes);
  }
  return 0;
}

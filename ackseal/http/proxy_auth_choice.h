#pragma once
// The answer to a 407 reply: which scheme takes the proxy's challenges, and in later rounds the
// challenge of the scheme already chosen.

#include <memory>
#include <string>
#include <vector>

#include "ackseal/http/proxy_authenticate.h"

namespace quillon::ackseal {

// The scheme word of a Proxy-Authenticate value in upper case, and its parameters.
struct ProxyChallenge {
  std::string scheme;
  std::string params;
};
ProxyChallenge SplitProxyChallenge(const std::string& value);

// The first round creates the strongest offered scheme (NTLM, then Digest, then Basic) whose
// SetParams accepts its challenge; later rounds pass the challenge of the chosen scheme to it.
// False, with a log line, when nothing fits; authenticator is then left as it was.
bool HandleProxyAuthenticate(const std::vector<std::string>& values,
                             std::unique_ptr<TProxyAuthenticateAbstract>& authenticator,
                             const ProxyAuthContext& context);

}  // namespace quillon::ackseal

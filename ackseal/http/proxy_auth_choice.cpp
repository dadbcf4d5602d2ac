/*
 * Picks the proxy authentication scheme from the Proxy-Authenticate values of a reply. Each value
 * is split into an upper-case scheme word and its parameters. On the first round, the scheme table
 * is walked from strongest to weakest, and the first scheme whose SetParams accepts its challenge
 * becomes the authenticator. In later rounds, the matching challenge goes to the authenticator
 * already chosen.
 */
#include "ackseal/http/proxy_auth_choice.h"

#include <functional>

#include "ackseal/http/http_log.h"
#include "ackseal/http/proxy_auth_digest.h"
#include "ackseal/http/proxy_auth_ntlm.h"
#include "ackseal/http/reply_header.h"
#include "foundation/ascii_text.h"

#include "proxy_auth_basic.h"

namespace quillon::ackseal {
namespace {

constexpr const char* kPlace = "THTTPThread.DoExecute.HandleProxyAuthenticate";

struct SchemeClass {
  const char* name;
  std::function<std::unique_ptr<TProxyAuthenticateAbstract>(const ProxyAuthContext&)> create;
};

// Strongest first.
const std::vector<SchemeClass>& SchemeClasses() {
  // The order sets the preference: the outer loop of HandleProxyAuthenticate walks this list, so
  // NTLM beats Digest and Digest beats Basic, whatever order the proxy sends.
  static const std::vector<SchemeClass> classes = {
      {TProxyAuthenticateNTLM_Internal::kSchemeName,
       [](const ProxyAuthContext& c) {
         return std::make_unique<TProxyAuthenticateNTLM_Internal>(c);
       }},
      {TProxyAuthenticateDigest::kSchemeName,
       [](const ProxyAuthContext& c) { return std::make_unique<TProxyAuthenticateDigest>(c); }},
      {TProxyAuthenticateBasic::kSchemeName,
       [](const ProxyAuthContext& c) { return std::make_unique<TProxyAuthenticateBasic>(c); }},
  };
  return classes;
}

}  // namespace

ProxyChallenge SplitProxyChallenge(const std::string& value) {
  // Example: "  Digest realm=x" gives scheme DIGEST and params realm=x; an all-blank value gives
  // an empty challenge, which matches no class.
  size_t start = value.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  const size_t end = value.find_first_of(" \t", start);
  ProxyChallenge challenge;
  challenge.scheme = UpperAscii(value.substr(start, end - start));
  if (end != std::string::npos) {
    const size_t params = value.find_first_not_of(" \t", end);
    if (params != std::string::npos) challenge.params = value.substr(params);
  }
  return challenge;
}

bool HandleProxyAuthenticate(const std::vector<std::string>& values,
                             std::unique_ptr<TProxyAuthenticateAbstract>& authenticator,
                             const ProxyAuthContext& context) {
  if (values.empty()) {
    LogTo(context.log, kPlace, "EntityHeader.ProxyAuthList = nil");
    return false;
  }
  std::vector<ProxyChallenge> challenges;
  for (const std::string& value : values) challenges.push_back(SplitProxyChallenge(value));

  bool matched = false;
  if (authenticator) {
    for (const ProxyChallenge& challenge : challenges) {
      if (challenge.scheme == authenticator->SchemeName()) {
        // The first challenge of the chosen scheme decides, and its SetParams result is returned
        // as it is, with no fallback to another scheme.
        return authenticator->SetParams(challenge.params);
      }
    }
  } else {
    for (const SchemeClass& scheme : SchemeClasses()) {
      for (const ProxyChallenge& challenge : challenges) {
        if (challenge.scheme != scheme.name) continue;
        matched = true;
        auto candidate = scheme.create(context);
        // A refused candidate is dropped, and the loops go on to another challenge of the same
        // scheme and then to weaker schemes. The NTLM class accepts any parameters on its first
        // call, so an offered NTLM is always taken.
        if (candidate->SetParams(challenge.params)) {
          authenticator = std::move(candidate);
          return true;
        }
      }
    }
  }
  // A scheme that was offered but refused its challenge has already said why.
  if (matched) return false;
  std::string offered;
  for (const std::string& value : values) {
    if (!offered.empty()) offered += ",";
    offered += value;
  }
  std::string message = "Authentication types suggested by server: " + offered + " but: ";
  // Reached when no value named the already chosen scheme, or when no offered scheme is in the
  // table.
  message += authenticator ? authenticator->SchemeName() + " expected" : " not supported";
  LogTo(context.log, kPlace, message);
  return false;
}

}  // namespace quillon::ackseal

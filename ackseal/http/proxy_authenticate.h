#pragma once
// A proxy authentication scheme: it takes the parameters of the proxy's challenge, keeps its
// state across the rounds of one exchange and writes the Proxy-Authorization value of each
// following request.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ackseal/http/ntlm_responses.h"

namespace quillon::ackseal {

class IHttpLog;
struct THttpRequest;

// The proxy account and what NTLM needs to know about this machine.
struct ProxyCredentials {
  std::string user;
  // The password in the proxy-password encoding (foundation/password_encoding.h); it is decoded
  // only while a response is computed and never logged.
  std::string password_scrambled;
  // The LAN Manager compatibility level that chooses the NTLM responses (0 to 5); 3 sends only
  // version 2 responses.
  int lm_compatibility_level = 3;
  // The workstation name NTLM sends; empty takes this machine's host name.
  std::string workstation;
};

// Sources of fresh values; each empty function takes the system's default (random bytes from
// the operating system, the system clock). Tests set them to reproduce published examples.
struct ProxyAuthSources {
  // A Digest client nonce.
  std::function<std::string()> cnonce;
  // An NTLM client challenge.
  std::function<NtlmChallenge8()> client_challenge;
  // The time for the NTLM version 2 blob, in 100 ns units since 1601-01-01 UTC.
  std::function<uint64_t()> filetime;
};

struct ProxyAuthContext {
  ProxyCredentials credentials;
  ProxyAuthSources sources;
  IHttpLog* log = nullptr;
};

class TProxyAuthenticateAbstract {
 public:
  explicit TProxyAuthenticateAbstract(const ProxyAuthContext& context) : context_(context) {}
  virtual ~TProxyAuthenticateAbstract() = default;

  // Takes one challenge with its scheme word removed; true when this scheme answers it.
  virtual bool SetParams(std::string_view params) = 0;
  // "NTLM", "DIGEST" or "BASIC".
  virtual std::string SchemeName() const = 0;
  // The complete Proxy-Authorization value for the request as it will be sent.
  virtual std::string GetAuthorization(const THttpRequest& request) = 0;

 protected:
  // The clear password; the caller wipes it.
  std::string Password() const;

  ProxyAuthContext context_;
};

// 32 lower-case hexadecimal digits of 16 random bytes from the operating system.
std::string RandomCnonce();
NtlmChallenge8 RandomClientChallenge();
// The system time in 100 ns units since 1601-01-01 UTC.
uint64_t SystemFiletime();

}  // namespace quillon::ackseal

#pragma once
// The NTLM scheme, computed here: a negotiate message, the server's challenge, an authenticate
// message whose responses the LAN Manager compatibility level chooses. The exchange takes two
// rounds and must stay on one connection.

#include <memory>
#include <optional>

#include "ackseal/http/ntlm_messages.h"
#include "ackseal/http/proxy_authenticate.h"

namespace quillon::ackseal {

// The client side of one NTLM exchange: what it keeps from the server's challenge and the
// messages it writes.
class TNTLM_Client {
 public:
  explicit TNTLM_Client(const ProxyAuthContext& context) : context_(context) {}

  Bytes NegotiateMessage() const { return NtlmNegotiateMessage(); }
  // Keeps the challenge; false when the message is not a valid challenge.
  bool ReadChallenge(std::span<const uint8_t> message);
  // The authenticate message for the kept challenge.
  Bytes AuthenticateMessage() const;

  const std::optional<NtlmChallengeMessage>& Challenge() const { return challenge_; }

 private:
  const ProxyAuthContext& context_;
  std::optional<NtlmChallengeMessage> challenge_;
};

class TProxyAuthenticateNTLM_Internal : public TProxyAuthenticateAbstract {
 public:
  using TProxyAuthenticateAbstract::TProxyAuthenticateAbstract;

  static constexpr const char* kSchemeName = "NTLM";

  // The first call accepts any parameters; the second takes the Base64 challenge; later calls
  // fail, which ends the exchange.
  bool SetParams(std::string_view params) override;
  std::string SchemeName() const override { return kSchemeName; }
  // "NTLM " + Base64 of the negotiate message, then of the authenticate message.
  std::string GetAuthorization(const THttpRequest& request) override;

 private:
  TNTLM_Client& Client();

  int round_ = 0;
  std::unique_ptr<TNTLM_Client> client_;
};

// This machine's host name without its domain part.
std::string LocalComputerName();

}  // namespace quillon::ackseal

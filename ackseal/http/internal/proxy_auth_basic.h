#pragma once
// The Basic scheme: user name and password in Base64.

#include "ackseal/http/proxy_authenticate.h"

namespace quillon::ackseal {

class TProxyAuthenticateBasic : public TProxyAuthenticateAbstract {
 public:
  using TProxyAuthenticateAbstract::TProxyAuthenticateAbstract;

  static constexpr const char* kSchemeName = "BASIC";

  // Needs a realm.
  bool SetParams(std::string_view params) override;
  std::string SchemeName() const override { return kSchemeName; }
  // "Basic " + Base64(user ":" password).
  std::string GetAuthorization(const THttpRequest& request) override;

  const std::string& Realm() const { return realm_; }

 private:
  std::string realm_;
};

}  // namespace quillon::ackseal

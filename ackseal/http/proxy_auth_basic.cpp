/*
 * Answers a Basic challenge: SetParams only needs a realm, and each GetAuthorization sends the
 * account as Base64 of user:password.
 */
#include "proxy_auth_basic.h"

#include "ackseal/http/auth_params.h"
#include "ackseal/http/http_log.h"
#include "foundation/mime_coder.h"
#include "foundation/secret.h"

namespace quillon::ackseal {

// Only REALM is used and other parameters are ignored; a challenge naming no realm is refused with
// a log line.
bool TProxyAuthenticateBasic::SetParams(std::string_view params) {
  bool found = false;
  for (auto& [name, value] : ParseAuthParams(params)) {
    if (name == "REALM") {
      realm_ = value;
      found = true;
    }
  }
  if (!found) LogTo(context_.log, "TProxyAuthenticateBasic.SetParams", "Realm not specified");
  return found;
}

std::string TProxyAuthenticateBasic::GetAuthorization(const THttpRequest&) {
  std::string password = Password();
  WipeOnExit<std::string> wipe_password(password);
  std::string pair = context_.credentials.user + ":" + password;
  WipeOnExit<std::string> wipe_pair(pair);
  // For user u and password p this gives "Basic dTpw"; the clear password and the joined pair are
  // both wiped when the method returns.
  return "Basic " + Base64Coder().Encode(pair);
}

}  // namespace quillon::ackseal

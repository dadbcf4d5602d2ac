/*
 * Builds Digest Proxy-Authorization values. SetParams stores the challenge fields.
 * GetAuthorization makes a fresh quality-of-protection handler and computes H(A1) from user, realm
 * and password, rehashed with the nonce and client nonce for MD5-sess. The handler then computes
 * H(A2) and the response digest and adds its own header items. Because one handler serves the
 * whole answer, the client nonce used for MD5-sess is the same one hashed into the response and
 * sent as cnonce.
 */
#include "ackseal/http/proxy_auth_digest.h"

#include <algorithm>

#include "ackseal/http/auth_params.h"
#include "ackseal/http/http_log.h"
#include "ackseal/http/http_request.h"
#include "ackseal/http/reply_header.h"
#include "foundation/ascii_text.h"
#include "foundation/md5.h"
#include "foundation/secret.h"

namespace quillon::ackseal {
namespace {

std::string HexMd5(std::string_view text) {
  return DigestToHex(Md5Sum(text));
}

// A quoted-string: double quotes and backslashes inside are escaped.
std::string Quoted(std::string_view value) {
  // Example: the value a"b becomes "a\"b" with its surrounding quotes.
  std::string quoted = "\"";
  for (const char c : value) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace

const std::string& TQopHandlerAbstract::Cnonce() {
  // The nonce is drawn on first use and then cached, so Response, HeaderSuffix and the MD5-sess
  // step all see one value; a source set in the context replaces the random default.
  if (!has_cnonce_) {
    cnonce_ = cnonce_source_ ? cnonce_source_() : RandomCnonce();
    has_cnonce_ = true;
  }
  return cnonce_;
}

std::string TQopHandlerNoQOP::HashA2(const THttpRequest& request, const std::string& uri) {
  return HexMd5(request.Method() + ":" + uri);
}

std::string TQopHandlerNoQOP::Response(const std::string& ha1_hex, const std::string& nonce,
                                       const std::string& ha2_hex) {
  return HexMd5(ha1_hex + ":" + nonce + ":" + ha2_hex);
}

std::string TQopHandlerAuth::HashA2(const THttpRequest& request, const std::string& uri) {
  return HexMd5(request.Method() + ":" + uri);
}

std::string TQopHandlerAuth::Response(const std::string& ha1_hex, const std::string& nonce,
                                      const std::string& ha2_hex) {
  // QopName is virtual, so the auth-int handler, which inherits this method, hashes "auth-int"
  // here and in HeaderSuffix.
  return HexMd5(ha1_hex + ":" + nonce + ":" + kNonceCount + ":" + Cnonce() + ":" + QopName() + ":" +
                ha2_hex);
}

std::string TQopHandlerAuth::HeaderSuffix() {
  return ", cnonce=" + Quoted(Cnonce()) + ", qop=" + Quoted(QopName()) + ", nc=" + kNonceCount;
}

std::string TQopHandlerAuthInt::HashA2(const THttpRequest& request, const std::string& uri) {
  // auth-int appends the hex MD5 of the request body to A2.
  return HexMd5(request.Method() + ":" + uri + ":" + HexMd5(request.body));
}

bool TProxyAuthenticateDigest::SetParams(std::string_view params) {
  bool found = false;
  for (auto& [name, value] : ParseAuthParams(params)) {
    if (name == "REALM") {
      realm_ = value;
      found = true;
    } else if (name == "DOMAIN") {
      domain_ = value;
    } else if (name == "NONCE") {
      nonce_ = value;
    } else if (name == "OPAQUE") {
      opaque_ = value;
      has_opaque_ = true;
    } else if (name == "STALE") {
      stale_ = value;
    } else if (name == "ALGORITHM") {
      algorithm_ = value;
    } else if (name == "QOP") {
      qop_.clear();
      // Example: "auth, auth-int" becomes AUTH and AUTH-INT; blank items are dropped, and a new
      // QOP parameter replaces the earlier list.
      std::string_view rest = value;
      while (true) {
        const size_t comma = rest.find(',');
        const std::string item = UpperAscii(Trim(rest.substr(0, comma)));
        if (!item.empty()) qop_.push_back(item);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
  }
  if (!found) LogTo(context_.log, "TProxyAuthenticateDigest.SetParams", "Realm not specified");
  return found;
}

std::unique_ptr<TQopHandlerAbstract> TProxyAuthenticateDigest::MakeQopHandler() const {
  auto offered = [this](std::string_view qop) {
    return std::find(qop_.begin(), qop_.end(), qop) != qop_.end();
  };
  // The stored values are upper case, so the offer matches whatever case the proxy used.
  if (offered("AUTH-INT")) return std::make_unique<TQopHandlerAuthInt>(context_.sources.cnonce);
  if (offered("AUTH")) return std::make_unique<TQopHandlerAuth>(context_.sources.cnonce);
  return std::make_unique<TQopHandlerNoQOP>(context_.sources.cnonce);
}

std::string TProxyAuthenticateDigest::GetAuthorization(const THttpRequest& request) {
  const std::unique_ptr<TQopHandlerAbstract> handler = MakeQopHandler();
  const std::string& user = context_.credentials.user;
  std::string password = Password();
  WipeOnExit<std::string> wipe_password(password);
  std::string a1 = user + ":" + realm_ + ":" + password;
  WipeOnExit<std::string> wipe_a1(a1);
  Md5Digest ha1 = Md5Sum(a1);
  // For MD5-sess, the raw 16 bytes of MD5(user:realm:password), followed by :nonce:cnonce, are
  // hashed again.
  if (UpperAscii(algorithm_) == "MD5-SESS") {
    TMd5 md5;
    md5.Update(ha1.data(), ha1.size());
    md5.Update(":" + nonce_ + ":" + handler->Cnonce());
    ha1 = md5.Final();
  }
  std::string ha1_hex = DigestToHex(ha1);
  WipeOnExit<std::string> wipe_ha1_hex(ha1_hex);
  // The raw digest is wiped once its hex form exists.
  Wipe(ha1);

  const std::string& uri = request.path;
  // The path serves as the uri both in H(A2) and in the header, so the two always agree.
  const std::string response = handler->Response(ha1_hex, nonce_, handler->HashA2(request, uri));
  std::string value = "Digest username=" + Quoted(user) + ", realm=" + Quoted(realm_) +
                      ", nonce=" + Quoted(nonce_) + ", uri=" + Quoted(uri) +
                      ", response=" + Quoted(response);
  if (has_opaque_) value += ", opaque=" + Quoted(opaque_);
  value += handler->HeaderSuffix();
  return value;
}

}  // namespace quillon::ackseal

#pragma once
// The Digest scheme with MD5 (and MD5-sess) and the three kinds of quality of protection: none,
// "auth" and "auth-int" (which also covers the request body).

#include <memory>
#include <vector>

#include "ackseal/http/proxy_authenticate.h"

namespace quillon::ackseal {

// One answer's part that depends on the quality of protection. A handler lives for one
// GetAuthorization; it draws its client nonce at most once.
class TQopHandlerAbstract {
 public:
  explicit TQopHandlerAbstract(std::function<std::string()> cnonce_source)
      : cnonce_source_(std::move(cnonce_source)) {}
  virtual ~TQopHandlerAbstract() = default;

  // Lower-case hexadecimal H(A2).
  virtual std::string HashA2(const THttpRequest& request, const std::string& uri) = 0;
  // The response digest from hex H(A1), the nonce and hex H(A2).
  virtual std::string Response(const std::string& ha1_hex, const std::string& nonce,
                               const std::string& ha2_hex) = 0;
  // What the header carries after the common items (empty, or cnonce, qop and nc).
  virtual std::string HeaderSuffix() = 0;
  virtual std::string QopName() const = 0;

  const std::string& Cnonce();

 private:
  std::function<std::string()> cnonce_source_;
  std::string cnonce_;
  bool has_cnonce_ = false;
};

class TQopHandlerNoQOP : public TQopHandlerAbstract {
 public:
  using TQopHandlerAbstract::TQopHandlerAbstract;
  std::string HashA2(const THttpRequest& request, const std::string& uri) override;
  std::string Response(const std::string& ha1_hex, const std::string& nonce,
                       const std::string& ha2_hex) override;
  std::string HeaderSuffix() override { return {}; }
  std::string QopName() const override { return {}; }
};

class TQopHandlerAuth : public TQopHandlerAbstract {
 public:
  using TQopHandlerAbstract::TQopHandlerAbstract;
  static constexpr const char* kNonceCount = "00000001";
  std::string HashA2(const THttpRequest& request, const std::string& uri) override;
  std::string Response(const std::string& ha1_hex, const std::string& nonce,
                       const std::string& ha2_hex) override;
  std::string HeaderSuffix() override;
  std::string QopName() const override { return "auth"; }
};

class TQopHandlerAuthInt : public TQopHandlerAuth {
 public:
  using TQopHandlerAuth::TQopHandlerAuth;
  std::string HashA2(const THttpRequest& request, const std::string& uri) override;
  std::string QopName() const override { return "auth-int"; }
};

class TProxyAuthenticateDigest : public TProxyAuthenticateAbstract {
 public:
  using TProxyAuthenticateAbstract::TProxyAuthenticateAbstract;

  static constexpr const char* kSchemeName = "DIGEST";

  // Needs a realm; keeps domain, nonce, opaque, stale, algorithm and the offered qop values.
  bool SetParams(std::string_view params) override;
  std::string SchemeName() const override { return kSchemeName; }
  // The uri is the request's path exactly as sent.
  std::string GetAuthorization(const THttpRequest& request) override;

  // auth-int when offered, else auth when offered, else none.
  std::unique_ptr<TQopHandlerAbstract> MakeQopHandler() const;

  const std::string& Realm() const { return realm_; }
  const std::string& Nonce() const { return nonce_; }
  const std::string& Opaque() const { return opaque_; }
  const std::string& Algorithm() const { return algorithm_; }
  const std::vector<std::string>& QopOffer() const { return qop_; }

 private:
  std::string realm_;
  std::string domain_;
  std::string nonce_;
  std::string opaque_;
  std::string stale_;
  std::string algorithm_;
  bool has_opaque_ = false;
  std::vector<std::string> qop_;
};

}  // namespace quillon::ackseal

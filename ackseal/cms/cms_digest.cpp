#include "cms_digest.h"

#include <openssl/evp.h>
#include <openssl/objects.h>

#include <memory>
#include <string>

#include "ackseal/gostcrypto/gost34311.h"
#include "ackseal/x509/x509_certificate.h"

namespace quillon::ackseal {

namespace {

// The dotted identifier of an algorithm object, whether its class is registered or kept as read.
std::string DottedIdentifier(const TsmAlgorithm& algorithm) {
  if (const auto* undefined = dynamic_cast<const TX509UndefinedAlgorithm*>(&algorithm)) {
    return undefined->Id().ToString();
  }
  if (algorithm.Oid() == kUnknownOid) return {};
  return oid_registry::Identifier(algorithm.Oid()).ToString();
}

std::optional<ByteBuffer> OpenSslDigest(const std::string& dotted, DerData data) {
  // Only the SHA family is looked up: it is what time-stamp authorities use, and a by-name lookup
  // must not wander into whatever else the local OpenSSL offers.
  static constexpr const char* kAllowed[] = {"1.3.14.3.2.26", "2.16.840.1.101.3.4.2.1",
                                             "2.16.840.1.101.3.4.2.2", "2.16.840.1.101.3.4.2.3",
                                             "2.16.840.1.101.3.4.2.4"};
  bool allowed = false;
  for (const char* id : kAllowed) allowed = allowed || dotted == id;
  if (!allowed) return std::nullopt;
  std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> object(OBJ_txt2obj(dotted.c_str(), 1),
                                                                   &ASN1_OBJECT_free);
  const EVP_MD* md = object ? EVP_get_digestbyobj(object.get()) : nullptr;
  if (md == nullptr) return std::nullopt;
  ByteBuffer digest(static_cast<size_t>(EVP_MD_get_size(md)));
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, md, nullptr) != 1 ||
      length != digest.size()) {
    return std::nullopt;
  }
  return digest;
}

}  // namespace

std::optional<ByteBuffer> DigestWith(const TsmAlgorithm& algorithm, DerData data) {
  if (algorithm.Oid() == oid::kGost34311) {
    TaGOST34311 hash;
    ByteBuffer digest;
    if (!hash.SetMode(kModeHash) || !hash.Apply(data, digest)) return std::nullopt;
    return digest;
  }
  const std::string dotted = DottedIdentifier(algorithm);
  if (dotted.empty()) return std::nullopt;
  return OpenSslDigest(dotted, data);
}

}  // namespace quillon::ackseal

#pragma once
// The signer of the plug-in: what ties it to one signing key. It holds the signing certificate
// and the time-stamp settings; the concrete signer binds the key's device.

#include <cstdint>
#include <memory>
#include <string>

#include "ackseal/asn1/algorithm.h"
#include "ackseal/asn1/byte_buffer.h"
#include "ackseal/gostcrypto/hash_primitive.h"
#include "ackseal/x509/x509_certificate.h"

namespace quillon::ackseal {

class TAbstractSigner {
 public:
  TAbstractSigner() = default;
  TAbstractSigner(const TAbstractSigner&) = delete;
  TAbstractSigner& operator=(const TAbstractSigner&) = delete;
  virtual ~TAbstractSigner() = default;

  // Loads the settings of directory, binds the key's device, loads the certificate and finds the
  // key. Throws an exception with a fixed text on any failure; true on success.
  virtual bool Init(const std::string& directory) = 0;

  // The signature value of a SignerInfo: signed_attributes is the DER of its signed attributes
  // encoded as a SET (tag 31, elements in list order); digest_algorithm is the SignerInfo's
  // digest algorithm, which hashes it. False when the key's device is not present; throws the
  // device's and the digest's failure texts.
  virtual bool SignSignedAttributes(TsmAlgorithm& digest_algorithm, DerData signed_attributes,
                                    ByteBuffer& signature) = 0;

  // A new object of the hash class used for the content hash, the SignerInfo's digest algorithm
  // and the time-stamp request.
  virtual std::unique_ptr<THashPrimitive> CreateHashAlgorithm() const = 0;

  // Null before a successful Init.
  const TX509Certificate* Certificate() const { return certificate_.get(); }
  bool TimestampEnabled() const { return timestamp_enabled_; }
  // 1: Authenticode; any other value: RFC 3161.
  int32_t TimestampAlgorithm() const { return timestamp_algorithm_; }
  const std::string& TimestampUrl() const { return timestamp_url_; }

 protected:
  std::unique_ptr<TX509Certificate> certificate_;
  bool timestamp_enabled_ = false;
  int32_t timestamp_algorithm_ = 0;
  std::string timestamp_url_;
};

}  // namespace quillon::ackseal

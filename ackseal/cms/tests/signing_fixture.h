#pragma once
// The signing path in small, as the plug-in runs it: a DSTU 4145 key and its self-signed
// certificate, a stand-in for the key token that signs a 32-byte hash, and the detached SignedData
// of a content with contentType, messageDigest, signingTime and binarySigningTime.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ackseal/cms/signed_data.h"
#include "ackseal/gostcrypto/dstu4145_signature.h"
#include "ackseal/gostcrypto/gost34311.h"
#include "ackseal/x509/certificate_builder.h"
#include "testsupport/certificate_fixture.h"

namespace quillon::ackseal::testing {

struct Signer {
  const Dstu4145KeyPair* key;
  ByteBuffer certificate_der;
  std::unique_ptr<TX509Certificate> certificate;
};

inline Signer MakeSigner(const Variant& variant = kVariants[0]) {
  Signer signer;
  signer.key = &KeyOf(variant);
  signer.certificate_der = BuildSelfSignedCertificate(SpecWithExtensions(), *signer.key);
  signer.certificate = std::make_unique<TX509Certificate>();
  size_t pos = 0;
  if (!signer.certificate->Decode(signer.certificate_der, pos)) {
    throw std::runtime_error("test certificate does not decode");
  }
  return signer;
}

inline const Signer& DefaultSigner() {
  static const Signer signer = MakeSigner();
  return signer;
}

// What the key token does: sign a 32-byte hash with the private key; the signature as the DER
// OCTET STRING that goes into the SignerInfo.
inline ByteBuffer TokenSignHash(const Dstu4145KeyPair& key, DerData hash) {
  std::unique_ptr<TaGOST34311_DSTU4145_Abstract> algorithm;
  if (key.big_endian) {
    algorithm = std::make_unique<TaGOST34311_DSTU4145_Big_Endian>();
  } else {
    algorithm = std::make_unique<TaGOST34311_DSTU4145_Little_Endian>();
  }
  const ByteBuffer identifier = key.AlgorithmIdentifier();
  size_t pos = 0;
  ByteBuffer signature;
  if (!algorithm->Decode(identifier, pos) || !algorithm->SetMode(kModeSign) ||
      !algorithm->SetKey(EncodeBigInteger(key.private_key)) ||
      !algorithm->Key().Apply(hash, signature)) {
    throw std::runtime_error("token stand-in cannot sign");
  }
  return signature;
}

inline ByteBuffer Gost34311Of(DerData data) {
  TaGOST34311 hash;
  ByteBuffer digest;
  if (!hash.SetMode(kModeHash) || !hash.Apply(data, digest)) {
    throw std::runtime_error("GOST 34.311 failed");
  }
  return digest;
}

// The SignedData of content signed at moment (seconds since 1970), without a time-stamp.
inline std::unique_ptr<TctSignedData> SignContent(std::string_view content, int64_t moment,
                                                  const Signer& signer = DefaultSigner()) {
  auto signed_data = std::make_unique<TctSignedData>();
  signed_data->DigestAlgorithms().push_back(std::make_unique<TaGOST34311>());
  signed_data->SetEContentType(oid::kData);

  auto digest = std::make_unique<Ta_messageDigest>();
  digest->SetDigest(Gost34311Of(ByteBuffer::FromText(content)));

  auto info = std::make_unique<TctsdSignerInfo>();
  if (!info->SetSigner(*signer.certificate)) throw std::runtime_error("SetSigner failed");
  info->SetDigestAlgorithm(std::make_unique<TaGOST34311>());
  CmsAttributes& attributes = info->SignedAttributes();
  attributes.push_back(std::make_unique<Ta_contentType>(oid::kData));
  attributes.push_back(std::move(digest));
  attributes.push_back(std::make_unique<Ta_signingTime>(moment));
  attributes.push_back(std::make_unique<Ta_binarySigningTime>(moment));
  info->SetSignature(TokenSignHash(*signer.key, Gost34311Of(info->SignedAttributesEncoding())));
  signed_data->SignerInfos().push_back(std::move(info));
  signed_data->Certificates().push_back(signer.certificate->Clone());
  return signed_data;
}

inline TctsdSignerInfo& SignerInfoOf(TctSignedData& signed_data) {
  return *signed_data.SignerInfos().front();
}

}  // namespace quillon::ackseal::testing

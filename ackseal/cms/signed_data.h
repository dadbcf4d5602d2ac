#pragma once
// TctSignedData, the content of the plug-in's output and of a time-stamp token:
//
//   SignedData ::= SEQUENCE { version INTEGER, digestAlgorithms SET OF AlgorithmIdentifier,
//     encapContentInfo SEQUENCE { eContentType OBJECT IDENTIFIER,
//                                 eContent [0] EXPLICIT OCTET STRING OPTIONAL },
//     certificates [0] IMPLICIT CertificateSet OPTIONAL, crls [1] IMPLICIT OPTIONAL,
//     signerInfos SET OF SignerInfo }
//
// Written: a version of 0 as 3; sets in list order; certificates omitted when the list is empty;
// never a crls field (one that was read is skipped).

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ackseal/asn1/algorithm.h"
#include "ackseal/cms/content_info.h"
#include "ackseal/cms/signer_info.h"
#include "ackseal/x509/x509_certificate.h"

namespace quillon::ackseal {

using CertificateList = std::vector<std::unique_ptr<TX509Certificate>>;

class TctSignedData : public TDecodedFresh<TctSignedData, TCmsContentType> {
 public:
  uint16_t Oid() const override { return oid::kSignedData; }

  int32_t Version() const { return version_; }
  void SetVersion(int32_t version) { version_ = version; }

  std::vector<std::unique_ptr<TsmAlgorithm>>& DigestAlgorithms() { return digest_algorithms_; }
  const std::vector<std::unique_ptr<TsmAlgorithm>>& DigestAlgorithms() const {
    return digest_algorithms_;
  }

  // Registry index of eContentType (kUnknownOid when read and not registered).
  uint16_t EContentType() const { return econtent_type_; }
  void SetEContentType(uint16_t type) { econtent_type_ = type; }
  // The octets of eContent; none for a detached signature.
  const std::optional<ByteBuffer>& EContent() const { return econtent_; }
  void SetEContent(std::optional<ByteBuffer> content) { econtent_ = std::move(content); }

  CertificateList& Certificates() { return certificates_; }
  const CertificateList& Certificates() const { return certificates_; }

  std::vector<std::unique_ptr<TctsdSignerInfo>>& SignerInfos() { return signer_infos_; }
  const std::vector<std::unique_ptr<TctsdSignerInfo>>& SignerInfos() const { return signer_infos_; }

 protected:
  bool DecodeContent(DerData data, size_t& pos) override;
  ByteBuffer EncodeContent() const override;

 private:
  int32_t version_ = 0;
  std::vector<std::unique_ptr<TsmAlgorithm>> digest_algorithms_;
  uint16_t econtent_type_ = oid::kData;
  ByteBuffer econtent_type_encoding_;  // the identifier as read, for one that is not registered
  std::optional<ByteBuffer> econtent_;
  CertificateList certificates_;
  std::vector<std::unique_ptr<TctsdSignerInfo>> signer_infos_;
};

}  // namespace quillon::ackseal

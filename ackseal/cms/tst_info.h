#pragma once
// TctTSTInfo, the signed content of an RFC 3161 time-stamp token:
//
//   TSTInfo ::= SEQUENCE { version INTEGER, policy OBJECT IDENTIFIER,
//     messageImprint SEQUENCE { hashAlgorithm AlgorithmIdentifier, hashedMessage OCTET STRING },
//     serialNumber INTEGER, genTime GeneralizedTime, accuracy Accuracy OPTIONAL,
//     ordering BOOLEAN DEFAULT FALSE, nonce INTEGER OPTIONAL, tsa [0] GeneralName OPTIONAL,
//     extensions [1] IMPLICIT Extensions OPTIONAL }
//
// Read only: it is written back exactly as read.

#include <cstdint>
#include <memory>
#include <optional>

#include "ackseal/asn1/algorithm.h"
#include "ackseal/asn1/big_integer.h"
#include "ackseal/asn1/der_time.h"

namespace quillon::ackseal {

class TctTSTInfo : public TsmIdentifiedObject {
 public:
  uint16_t Oid() const override { return oid::kTstInfo; }
  bool Decode(DerData data, size_t& pos) override;
  ByteBuffer Encode() const override { return element_; }

  int32_t Version() const { return version_; }
  // Read by DecodeCertificateAlgorithm: an identifier without a class here is kept as read.
  const TsmAlgorithm* HashAlgorithm() const { return hash_algorithm_.get(); }
  const ByteBuffer& HashedMessage() const { return hashed_message_; }
  const BigInteger& SerialNumber() const { return serial_; }
  const Asn1Time& GenTime() const { return gen_time_; }
  // The nonce INTEGER element as read; none when absent.
  const std::optional<ByteBuffer>& Nonce() const { return nonce_; }

 private:
  bool DecodeFields(DerData data, size_t& pos);

  ByteBuffer element_;
  int32_t version_ = 0;
  std::unique_ptr<TsmAlgorithm> hash_algorithm_;
  ByteBuffer hashed_message_;
  BigInteger serial_;
  Asn1Time gen_time_;
  std::optional<ByteBuffer> nonce_;
};

}  // namespace quillon::ackseal

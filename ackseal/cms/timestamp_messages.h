#pragma once
// The RFC 3161 request and reply:
//
//   TimeStampReq ::= SEQUENCE { version INTEGER, messageImprint MessageImprint,
//     reqPolicy OBJECT IDENTIFIER OPTIONAL, nonce INTEGER OPTIONAL,
//     certReq BOOLEAN DEFAULT FALSE, extensions [0] IMPLICIT Extensions OPTIONAL }
//   MessageImprint ::= SEQUENCE { hashAlgorithm AlgorithmIdentifier, hashedMessage OCTET STRING }
//   TimeStampResp ::= SEQUENCE { status PKIStatusInfo, timeStampToken ContentInfo OPTIONAL }
//   PKIStatusInfo ::= SEQUENCE { status INTEGER, statusString SEQUENCE OF UTF8String OPTIONAL,
//     failInfo BIT STRING OPTIONAL }

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ackseal/asn1/algorithm.h"
#include "ackseal/cms/timestamp_attributes.h"

namespace quillon::ackseal {

// PKIStatus values that grant a time-stamp.
inline constexpr int32_t kPkiStatusGranted = 0;
inline constexpr int32_t kPkiStatusGrantedWithMods = 1;

class TTimeStampReq : public TsmPrimitive {
 public:
  bool Decode(DerData data, size_t& pos) override;
  // Empty without a hash algorithm.
  ByteBuffer Encode() const override;

  int32_t version = 1;
  std::unique_ptr<TsmAlgorithm> hash_algorithm;
  ByteBuffer hashed_message;
  // The nonce INTEGER element; none leaves the field out.
  std::optional<ByteBuffer> nonce;
  bool cert_req = false;

 private:
  bool DecodeFields(DerData data, size_t& pos);
};

class TTimeStampResp : public TsmPrimitive {
 public:
  bool Decode(DerData data, size_t& pos) override;
  // Not written by the plug-in: empty.
  ByteBuffer Encode() const override { return {}; }

  bool Granted() const {
    return status == kPkiStatusGranted || status == kPkiStatusGrantedWithMods;
  }

  int32_t status = -1;
  std::vector<std::string> status_string;
  ByteBuffer fail_info;
  uint8_t fail_info_unused_bits = 0;
  // The token as an attribute ready to attach; null when the reply has none.
  std::unique_ptr<Ta_signatureTimeStampToken> token;

 private:
  bool DecodeFields(DerData data, size_t& pos);
};

}  // namespace quillon::ackseal

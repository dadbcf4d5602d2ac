#pragma once
// The unsigned attributes that carry a time-stamp: an RFC 3161 token (signatureTimeStampToken) or
// an Authenticode counter-signature (counterSignature). Both keep the element they were made from
// byte for byte, since a time-stamp authority's signature covers it as it was sent.

#include <memory>

#include "ackseal/cms/cms_attribute.h"
#include "ackseal/cms/signed_data.h"
#include "ackseal/cms/signer_info.h"
#include "ackseal/cms/tst_info.h"

namespace quillon::ackseal {

class Ta_signatureTimeStampToken : public TDecodedFresh<Ta_signatureTimeStampToken, TCmsAttribute> {
 public:
  uint16_t Oid() const override { return oid::kSignatureTimeStampToken; }
  // The token, a ContentInfo of a SignedData; false (nothing kept) when it is none.
  bool SetToken(DerData token);
  // The ContentInfo as received.
  const ByteBuffer& Token() const { return token_; }
  const TctSignedData& SignedData() const { return *signed_data_; }
  // The token's TSTInfo; null when its encapsulated content is no TSTInfo.
  const TctTSTInfo* TstInfo() const { return tst_info_.get(); }

 protected:
  bool DecodeValue(DerData data, size_t& pos) override;
  ByteBuffer EncodeValue() const override { return token_; }

 private:
  ByteBuffer token_;
  std::unique_ptr<TctSignedData> signed_data_;
  std::unique_ptr<TctTSTInfo> tst_info_;
};

class Ta_counterSignature : public TDecodedFresh<Ta_counterSignature, TCmsAttribute> {
 public:
  uint16_t Oid() const override { return oid::kCounterSignature; }
  // The SignerInfo element; false (nothing kept) when it is none.
  bool SetSignerInfo(DerData element);
  const TctsdSignerInfo& SignerInfo() const { return *signer_info_; }

 protected:
  bool DecodeValue(DerData data, size_t& pos) override;
  ByteBuffer EncodeValue() const override { return element_; }

 private:
  ByteBuffer element_;
  std::unique_ptr<TctsdSignerInfo> signer_info_;
};

}  // namespace quillon::ackseal

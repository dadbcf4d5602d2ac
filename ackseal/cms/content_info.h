#pragma once
// ContentInfo and the content-type classes:
//
//   ContentInfo ::= SEQUENCE { contentType OBJECT IDENTIFIER, content [0] EXPLICIT ANY }
//
// A content-type object (TctSignedData, TctData) reads and writes the whole ContentInfo of its
// type; what the [0] field holds is its DecodeContent / EncodeContent.

#include <cstdint>
#include <memory>

#include "ackseal/asn1/asn1_primitive.h"

namespace quillon::ackseal {

class TCmsContentType : public TsmIdentifiedObject {
 public:
  // A ContentInfo whose contentType is Oid(). The content types derive through TDecodedFresh.
  bool Decode(DerData data, size_t& pos) override;
  // The ContentInfo; empty when the content has nothing to write.
  ByteBuffer Encode() const override;

 protected:
  // The element inside [0], which must be its only element.
  virtual bool DecodeContent(DerData data, size_t& pos) = 0;
  virtual ByteBuffer EncodeContent() const = 0;
};

// id-data: an OCTET STRING.
class TctData : public TDecodedFresh<TctData, TCmsContentType> {
 public:
  uint16_t Oid() const override { return oid::kData; }
  const ByteBuffer& Data() const { return data_; }
  void SetData(ByteBuffer data) { data_ = std::move(data); }

 protected:
  bool DecodeContent(DerData data, size_t& pos) override {
    return ReadOctetString(data, pos, data_);
  }
  ByteBuffer EncodeContent() const override { return EncodeOctetString(data_); }

 private:
  ByteBuffer data_;
};

// The ContentInfo at pos as an object of the class registered for its contentType; null when the
// type has no content-type class or the content does not decode.
std::unique_ptr<TCmsContentType> DecodeContentInfo(DerData data, size_t& pos);

// The DER ContentInfo of a content (the bytes handed to the host for a SignedData).
inline ByteBuffer EncodeContentInfo(const TCmsContentType& content) {
  return content.Encode();
}

}  // namespace quillon::ackseal

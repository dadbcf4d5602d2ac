#pragma once
// CMS attributes:
//
//   Attribute ::= SEQUENCE { attrType OBJECT IDENTIFIER, attrValues SET OF AttributeValue }
//
// The classes of the signing path hold exactly one value. An attribute whose type has no class
// here (or whose value its class cannot read) is kept as TCmsUnknownAttribute, byte for byte, so
// that foreign SignerInfos (a time-stamp authority's) survive a decode and an encode.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ackseal/asn1/asn1_primitive.h"
#include "ackseal/asn1/der_time.h"

namespace quillon::ackseal {

class TCmsAttribute : public TsmIdentifiedObject {
 public:
  // One Attribute of this class's type holding exactly one value. The classes that hold a value
  // derive through TDecodedFresh, so that a failed decode keeps the value they had.
  bool Decode(DerData data, size_t& pos) override;
  // SEQUENCE of the type and a SET holding EncodeValue().
  ByteBuffer Encode() const override;

 protected:
  // The value element at pos, which must be the only element of the SET.
  virtual bool DecodeValue(DerData data, size_t& pos) = 0;
  virtual ByteBuffer EncodeValue() const = 0;
};

using CmsAttributes = std::vector<std::unique_ptr<TCmsAttribute>>;

// An attribute kept as read: its type (registry index, kUnknownOid when not registered) and the
// whole element.
class TCmsUnknownAttribute : public TCmsAttribute {
 public:
  bool Decode(DerData data, size_t& pos) override;
  ByteBuffer Encode() const override { return element_; }
  uint16_t Oid() const override { return index_; }
  std::unique_ptr<TsmIdentifiedObject> Clone() const override;

 protected:
  bool DecodeValue(DerData, size_t&) override { return false; }
  ByteBuffer EncodeValue() const override { return {}; }

 private:
  uint16_t index_ = kUnknownOid;
  ByteBuffer element_;
};

// contentType: the OBJECT IDENTIFIER of the signed content's type.
class Ta_contentType : public TDecodedFresh<Ta_contentType, TCmsAttribute> {
 public:
  Ta_contentType() = default;
  explicit Ta_contentType(uint16_t content_type) : content_type_(content_type) {}
  uint16_t Oid() const override { return oid::kContentType; }
  // Registry index; kUnknownOid when the identifier read is not registered.
  uint16_t ContentType() const { return content_type_; }

 protected:
  bool DecodeValue(DerData data, size_t& pos) override;
  ByteBuffer EncodeValue() const override { return oid_registry::Encoding(content_type_); }

 private:
  uint16_t content_type_ = oid::kData;
};

// messageDigest: the OCTET STRING of the content hash.
class Ta_messageDigest : public TDecodedFresh<Ta_messageDigest, TCmsAttribute> {
 public:
  uint16_t Oid() const override { return oid::kMessageDigest; }
  const ByteBuffer& Digest() const { return digest_; }
  void SetDigest(ByteBuffer digest) { digest_ = std::move(digest); }

 protected:
  bool DecodeValue(DerData data, size_t& pos) override {
    return ReadOctetString(data, pos, digest_);
  }
  ByteBuffer EncodeValue() const override { return EncodeOctetString(digest_); }

 private:
  ByteBuffer digest_;
};

// The current UTC time in whole seconds since 1970-01-01 00:00:00 (the system clock, truncated).
int64_t CurrentUnixSeconds();

// signingTime: UTCTime for the years 1950 to 2049, GeneralizedTime otherwise.
class Ta_signingTime : public TDecodedFresh<Ta_signingTime, TCmsAttribute> {
 public:
  // The moment of creation.
  Ta_signingTime() : Ta_signingTime(CurrentUnixSeconds()) {}
  explicit Ta_signingTime(int64_t unix_seconds) { SetMoment(unix_seconds); }
  uint16_t Oid() const override { return oid::kSigningTime; }
  // Throws quillon::Error for a moment outside the years 0 to 9999.
  void SetMoment(int64_t unix_seconds);
  // The value as read or written: tag and text.
  const Asn1Time& Time() const { return time_; }
  // None when the text is not one of the two forms.
  std::optional<int64_t> UnixSeconds() const { return TimeToUnixSeconds(time_.tag, time_.text); }

 protected:
  bool DecodeValue(DerData data, size_t& pos) override { return ReadTime(data, pos, time_); }
  ByteBuffer EncodeValue() const override { return WriteTLV(time_.tag, time_.text); }

 private:
  Asn1Time time_;
};

// binarySigningTime: the INTEGER of whole seconds since 1970-01-01 00:00:00 UTC.
class Ta_binarySigningTime : public TDecodedFresh<Ta_binarySigningTime, TCmsAttribute> {
 public:
  Ta_binarySigningTime() : seconds_(CurrentUnixSeconds()) {}
  explicit Ta_binarySigningTime(int64_t unix_seconds) : seconds_(unix_seconds) {}
  uint16_t Oid() const override { return oid::kBinarySigningTime; }
  int64_t UnixSeconds() const { return seconds_; }

 protected:
  bool DecodeValue(DerData data, size_t& pos) override {
    return ReadInteger64(data, pos, seconds_);
  }
  ByteBuffer EncodeValue() const override { return EncodeInteger64(seconds_); }

 private:
  int64_t seconds_ = 0;
};

// The Attribute at pos as an object of its type's class; a TCmsUnknownAttribute when the type has
// no attribute class or that class cannot read the value. Null when the element is no Attribute.
std::unique_ptr<TCmsAttribute> DecodeAttribute(DerData data, size_t& pos);

// The attributes of a SET OF Attribute whose content spans the frame opened at pos.
bool DecodeAttributes(DerData data, size_t& pos, ASN1Frame& frame, CmsAttributes& attributes);

// The first attribute of a type, as class T when it is one; null otherwise.
template <class T = TCmsAttribute>
const T* FindAttribute(const CmsAttributes& attributes, uint16_t type) {
  for (const auto& attribute : attributes) {
    if (attribute->Oid() == type) return dynamic_cast<const T*>(attribute.get());
  }
  return nullptr;
}

// The number of attributes of a type.
size_t CountAttributes(const CmsAttributes& attributes, uint16_t type);

}  // namespace quillon::ackseal

#pragma once
// X.509 names:
//
//   Name ::= SEQUENCE OF RelativeDistinguishedName
//   RelativeDistinguishedName ::= SET OF AttributeTypeAndValue
//   AttributeTypeAndValue ::= SEQUENCE { type OBJECT IDENTIFIER, value ANY }
//
// Every attribute type is a class of the registry (Tna_commonName, Tna_countryName...); a type
// that is not registered becomes Tna_Unknown, while a registered type whose class is no name
// attribute fails the name. Values are kept as found (identifier octet and content), so a name
// that was read with DER lengths is written back byte for byte: same order, same string tags,
// same bytes. SETs are not sorted.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ackseal/asn1/asn1_primitive.h"
#include "ackseal/asn1/oid_codec.h"
#include "ackseal/x509/x509_classes.h"

namespace quillon::ackseal {

// One AttributeTypeAndValue whose type is Oid(). The classes that can be made derive through
// TDecodedFresh.
class TX509NameAttribute : public TsmIdentifiedObject {
 public:
  bool Decode(DerData data, size_t& pos) override;
  ByteBuffer Encode() const override;

 protected:
  // The DER OBJECT IDENTIFIER written for the type.
  virtual ByteBuffer TypeEncoding() const { return OidEncoding(); }
  // Reads the type at pos; true when it is this class's type.
  virtual bool DecodeType(DerData data, size_t& pos);
  // The value element at pos, which must be the last element of the attribute.
  virtual bool DecodeValue(DerData data, size_t& pos) = 0;
  virtual ByteBuffer EncodeValue() const = 0;
};

// A value kept as its identifier octet and content: a string (its universal tag and raw bytes)
// and, for the attribute types whose values are structured, the element as found.
class TX509NameAttributeString : public TX509NameAttribute {
 public:
  // The identifier octet of the value (for strings the universal tag, e.g. 12 for UTF8String).
  uint8_t ValueTag() const { return tag_; }
  // The content octets of a primitive value (the string's bytes, unconverted); for a constructed
  // value the whole element.
  const ByteBuffer& Value() const { return value_; }
  std::string Text() const { return std::string(value_.begin(), value_.end()); }

  void SetValue(uint8_t tag, std::string_view text);

 protected:
  bool DecodeValue(DerData data, size_t& pos) override;
  ByteBuffer EncodeValue() const override;

 private:
  uint8_t tag_ = 0;
  bool constructed_ = false;
  ByteBuffer value_;
};

// An attribute type that is not registered: keeps its identifier.
class Tna_Unknown : public TDecodedFresh<Tna_Unknown, TX509NameAttributeString> {
 public:
  uint16_t Oid() const override { return kUnknownOid; }
  const ObjectIdentifier& Type() const { return type_; }
  // The registry has no class to make the copy from: a copy of this class.
  std::unique_ptr<TsmIdentifiedObject> Clone() const override;

 protected:
  ByteBuffer TypeEncoding() const override;
  bool DecodeType(DerData data, size_t& pos) override;

 private:
  ObjectIdentifier type_;
};

// The registered name-attribute classes, each bound to the table entry that carries its name.
// clang-format off
#define QUILLON_X509_NAME_ATTRIBUTES(X) \
  X(Tna_postalAddress) \
  X(Tna_registeredAddress) \
  X(Tna_role) \
  X(Tna_facsimileTelephoneNumber) \
  X(Tna_commonName) \
  X(Tna_surname) \
  X(Tna_serialNumber) \
  X(Tna_countryName) \
  X(Tna_localityName) \
  X(Tna_stateOrProvinceName) \
  X(Tna_organizationName) \
  X(Tna_organizationalUnitName) \
  X(Tna_title) \
  X(Tna_name) \
  X(Tna_givenName) \
  X(Tna_initials) \
  X(Tna_generationQualifier) \
  X(Tna_dnQualifier) \
  X(Tna_pseudonym) \
  X(Tna_emailAddress) \
  X(Tna_unstructuredName) \
  X(Tna_unstructuredAddress) \
  X(Tna_signingDescription) \
  X(Tna_dateOfBirth) \
  X(Tna_placeOfBirth) \
  X(Tna_gender) \
  X(Tna_countryOfCitizenship) \
  X(Tna_countryOfResidence) \
  X(Tna_knowledgeInformation) \
  X(Tna_streetAddress) \
  X(Tna_description) \
  X(Tna_businessCategory) \
  X(Tna_postalCode) \
  X(Tna_postOfficeBox) \
  X(Tna_physicalDeliveryOfficeName) \
  X(Tna_telephoneNumber) \
  X(Tna_x121Address) \
  X(Tna_internationalISDNNumber) \
  X(Tna_destinationIndicator) \
  X(Tna_UaEDRPOU)
// clang-format on

// Tna_commonName, Tna_countryName...: string attributes of their own identifier.
#define QUILLON_X509_DECLARE_NAME_ATTRIBUTE(Name)                     \
  class Name : public TDecodedFresh<Name, TX509NameAttributeString> { \
   public:                                                            \
    static constexpr uint16_t kOid = IndexOfTableClass(#Name);        \
    static_assert(kOid != kUnknownOid, #Name " has no entry");        \
    uint16_t Oid() const override { return kOid; }                    \
  };
QUILLON_X509_NAME_ATTRIBUTES(QUILLON_X509_DECLARE_NAME_ATTRIBUTE)
#undef QUILLON_X509_DECLARE_NAME_ATTRIBUTE

// The AttributeTypeAndValue at pos as an object of its type's class (Tna_Unknown for a type that
// is not registered); null when the type is registered for another kind of class or the value is
// malformed.
std::unique_ptr<TX509NameAttribute> DecodeNameAttribute(DerData data, size_t& pos);

// One RelativeDistinguishedName.
class TX509RDName : public TsmPrimitive {
 public:
  bool Decode(DerData data, size_t& pos) override;
  ByteBuffer Encode() const override { return EncodeSetOf(attributes_); }

  const std::vector<std::unique_ptr<TX509NameAttribute>>& Attributes() const { return attributes_; }
  void Add(std::unique_ptr<TX509NameAttribute> attribute) {
    attributes_.push_back(std::move(attribute));
  }

 private:
  bool DecodeFields(DerData data, size_t& pos);

  std::vector<std::unique_ptr<TX509NameAttribute>> attributes_;
};

// A Name.
class TX509RDNSequence : public TsmPrimitive {
 public:
  bool Decode(DerData data, size_t& pos) override;
  ByteBuffer Encode() const override { return EncodeSequenceOf(names_); }
  // A copy made by encoding and decoding; null when that fails.
  std::unique_ptr<TX509RDNSequence> Clone() const;

  const std::vector<std::unique_ptr<TX509RDName>>& Names() const { return names_; }
  void Add(std::unique_ptr<TX509RDName> name) { names_.push_back(std::move(name)); }
  void Clear() { names_.clear(); }
  // The first attribute of a class (Tna_commonName...); null when none.
  template <class T>
  const T* Find() const {
    for (const auto& name : names_) {
      for (const auto& attribute : name->Attributes()) {
        if (const T* found = dynamic_cast<const T*>(attribute.get())) return found;
      }
    }
    return nullptr;
  }

 private:
  bool DecodeFields(DerData data, size_t& pos);

  std::vector<std::unique_ptr<TX509RDName>> names_;
};

}  // namespace quillon::ackseal

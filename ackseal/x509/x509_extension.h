#pragma once
// Certificate extensions:
//
//   Extension ::= SEQUENCE { extnID OBJECT IDENTIFIER, critical BOOLEAN DEFAULT FALSE,
//                            extnValue OCTET STRING }
//
// One class per registered identifier. Each keeps the extnValue content as read (it is written
// back unchanged) and checks it against the structure its standard gives (RFC 5280, RFC 3739,
// the Ukrainian profile, the vendors' definitions); the classes the signing path might want to
// read expose their fields. An identifier without a class of its own keeps the raw value in a
// TX509CertificateExtensionUnknown.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ackseal/asn1/asn1_primitive.h"
#include "ackseal/asn1/big_integer.h"
#include "ackseal/asn1/oid_codec.h"
#include "ackseal/x509/x509_classes.h"

namespace quillon::ackseal {

// The kind of an extension; a certificate holds at most one extension of each kind.
enum class X509ExtensionType : int {
  kUnknown = 0,
  kNetscapeCaPolicyUrl,
  kNetscapeBaseUrl,
  kNetscapeRevocationUrl,
  kNetscapeCaRevocationUrl,
  kNetscapeCertRenewalUrl,
  kNetscapeSslServerName,
  kLogotype,
  kSpcCertSrvCaVersion,
  kSpcEnrollCerttype,
  kNetscapeComment,
  kUaDrfo,
  kAuthorityInfoAccess,
  kQcStatements,
  kSubjectDirectoryAttributes,
  kSubjectKeyIdentifier,
  kKeyUsage,
  kPrivateKeyUsagePeriod,
  kSubjectAltName,
  kIssuerAltName,
  kSboxId,
  kBasicConstraints,
  kCrlNumber,
  kReasonCode,
  kInstructionCode,
  kInvalidityDate,
  kDeltaCrlIndicator,
  kIssuingDistributionPoint,
  kCertificateIssuer,
  kNameConstraints,
  kCrlDistributionPoints,
  kFreshestCrl,
  kCertificatePolicies,
  kPolicyMappings,
  kPolicyConstraints,
  kAuthorityKeyIdentifier,
  kAuthorityKeyIdentifierObsolete,
  kExtKeyUsage,
  kNetscapeCertType,
  kSpcFinancialCriteria,
};

// The parts of an Extension element.
struct X509ExtensionParts {
  ObjectIdentifier id;
  bool critical = false;
  bool critical_written = false;  // the BOOLEAN was present (DER leaves out a false one)
  ByteBuffer value;               // extnValue content, segments joined
};

// The Extension at pos. Same position contract as the DER readers.
bool ReadExtensionParts(DerData data, size_t& pos, X509ExtensionParts& parts);

class TX509CertificateExtension : public TsmIdentifiedObject {
 public:
  // An Extension element whose identifier is this class's and whose value this class accepts.
  // The classes that can be made derive through TDecodedFresh.
  bool Decode(DerData data, size_t& pos) override;
  ByteBuffer Encode() const override;

  virtual X509ExtensionType Type() const = 0;

  bool Critical() const { return critical_; }
  // The extnValue content as read.
  const ByteBuffer& Value() const { return value_; }

  // Takes the parts of an Extension already read: the value must be one whole encoding of this
  // class's structure (nothing left over). False leaves the object unusable.
  bool SetParts(const X509ExtensionParts& parts);

 protected:
  // Checks the extnValue content and picks out the class's fields.
  virtual bool DecodeValue(DerData value) = 0;
  // The identifier written by Encode.
  virtual ByteBuffer IdEncoding() const { return OidEncoding(); }
  // Decode: whether an Extension with this identifier is one of this class.
  virtual bool TakeId(const ObjectIdentifier& id);

 private:
  bool critical_ = false;
  bool critical_written_ = false;
  ByteBuffer value_;
};

// An extension whose identifier has no class: the identifier and raw value, any content.
class TX509CertificateExtensionUnknown
    : public TDecodedFresh<TX509CertificateExtensionUnknown, TX509CertificateExtension> {
 public:
  uint16_t Oid() const override { return oid_registry::Lookup(id_); }
  X509ExtensionType Type() const override { return X509ExtensionType::kUnknown; }
  const ObjectIdentifier& Id() const { return id_; }
  void SetId(ObjectIdentifier id) { id_ = std::move(id); }
  // The registry has no class to make the copy from: a copy of this class.
  std::unique_ptr<TsmIdentifiedObject> Clone() const override;

 protected:
  bool DecodeValue(DerData) override { return true; }
  ByteBuffer IdEncoding() const override;
  bool TakeId(const ObjectIdentifier& id) override;

 private:
  ObjectIdentifier id_;
};

// The Extension at pos as an object of the class registered for its identifier, or an unknown
// extension. Null when the element is malformed or the registered class refuses the value.
std::unique_ptr<TX509CertificateExtension> DecodeExtension(DerData data, size_t& pos);

// ---- Extensions whose fields are read out ----

// KeyUsage ::= BIT STRING
class TceKeyUsage : public TDecodedFresh<TceKeyUsage, TX509CertificateExtension> {
 public:
  static constexpr uint16_t kOid = IndexOfTableClass("TceKeyUsage");
  uint16_t Oid() const override { return kOid; }
  X509ExtensionType Type() const override { return X509ExtensionType::kKeyUsage; }
  // Bit 0 (digitalSignature) ... bit 8 (decipherOnly).
  bool Bit(int bit) const;

 protected:
  bool DecodeValue(DerData value) override;

 private:
  ByteBuffer bits_;
};

// BasicConstraints ::= SEQUENCE { cA BOOLEAN DEFAULT FALSE, pathLenConstraint INTEGER OPTIONAL }
class TceBasicConstraints : public TDecodedFresh<TceBasicConstraints, TX509CertificateExtension> {
 public:
  static constexpr uint16_t kOid = IndexOfTableClass("TceBasicConstraints");
  uint16_t Oid() const override { return kOid; }
  X509ExtensionType Type() const override { return X509ExtensionType::kBasicConstraints; }
  bool Ca() const { return ca_; }
  const std::optional<int32_t>& PathLength() const { return path_length_; }

 protected:
  bool DecodeValue(DerData value) override;

 private:
  bool ca_ = false;
  std::optional<int32_t> path_length_;
};

// SubjectKeyIdentifier ::= OCTET STRING
class TceSubjectKeyIdentifier
    : public TDecodedFresh<TceSubjectKeyIdentifier, TX509CertificateExtension> {
 public:
  static constexpr uint16_t kOid = IndexOfTableClass("TceSubjectKeyIdentifier");
  uint16_t Oid() const override { return kOid; }
  X509ExtensionType Type() const override { return X509ExtensionType::kSubjectKeyIdentifier; }
  const ByteBuffer& KeyIdentifier() const { return key_id_; }

 protected:
  bool DecodeValue(DerData value) override;

 private:
  ByteBuffer key_id_;
};

// AuthorityKeyIdentifier ::= SEQUENCE { keyIdentifier [0] OCTET STRING OPTIONAL,
//   authorityCertIssuer [1] GeneralNames OPTIONAL, authorityCertSerialNumber [2] INTEGER OPTIONAL }
class TceAuthorityKeyIdentifierNew
    : public TDecodedFresh<TceAuthorityKeyIdentifierNew, TX509CertificateExtension> {
 public:
  static constexpr uint16_t kOid = IndexOfTableClass("TceAuthorityKeyIdentifierNew");
  uint16_t Oid() const override { return kOid; }
  X509ExtensionType Type() const override { return X509ExtensionType::kAuthorityKeyIdentifier; }
  // Empty when absent.
  const ByteBuffer& KeyIdentifier() const { return key_id_; }
  const std::optional<BigInteger>& SerialNumber() const { return serial_; }

 protected:
  bool DecodeValue(DerData value) override;

 private:
  ByteBuffer key_id_;
  std::optional<BigInteger> serial_;
};

// ExtKeyUsageSyntax ::= SEQUENCE SIZE (1..MAX) OF KeyPurposeId
class TceExtKeyUsage : public TDecodedFresh<TceExtKeyUsage, TX509CertificateExtension> {
 public:
  static constexpr uint16_t kOid = IndexOfTableClass("TceExtKeyUsage");
  uint16_t Oid() const override { return kOid; }
  X509ExtensionType Type() const override { return X509ExtensionType::kExtKeyUsage; }
  const std::vector<ObjectIdentifier>& Purposes() const { return purposes_; }

 protected:
  bool DecodeValue(DerData value) override;

 private:
  std::vector<ObjectIdentifier> purposes_;
};

// ---- Extensions that are checked and kept as they are ----

// The structure check of each class (x509_extension.cpp).
namespace x509_extension_shape {
#define QUILLON_X509_SHAPE(Name) bool Name(DerData value);
QUILLON_X509_SHAPE(Ia5String)
QUILLON_X509_SHAPE(BmpString)
QUILLON_X509_SHAPE(Integer)
QUILLON_X509_SHAPE(Enumerated)
QUILLON_X509_SHAPE(Oid)
QUILLON_X509_SHAPE(BitString)
QUILLON_X509_SHAPE(GeneralizedTime)
QUILLON_X509_SHAPE(AnyElement)
QUILLON_X509_SHAPE(AnySequence)
QUILLON_X509_SHAPE(GeneralNames)
QUILLON_X509_SHAPE(AccessDescriptions)
QUILLON_X509_SHAPE(QcStatements)
QUILLON_X509_SHAPE(Attributes)
QUILLON_X509_SHAPE(KeyUsagePeriod)
QUILLON_X509_SHAPE(IssuingDistributionPoint)
QUILLON_X509_SHAPE(NameConstraints)
QUILLON_X509_SHAPE(DistributionPoints)
QUILLON_X509_SHAPE(CertificatePolicies)
QUILLON_X509_SHAPE(PolicyMappings)
QUILLON_X509_SHAPE(PolicyConstraints)
QUILLON_X509_SHAPE(ObsoleteAuthorityKeyIdentifier)
QUILLON_X509_SHAPE(FinancialCriteria)
#undef QUILLON_X509_SHAPE
}  // namespace x509_extension_shape

// clang-format off
#define QUILLON_X509_CHECKED_EXTENSIONS(X) \
  X(Ta_netscapeCaPolicyURL, kNetscapeCaPolicyUrl, Ia5String) \
  X(Ta_netscapeBaseURL, kNetscapeBaseUrl, Ia5String) \
  X(Ta_netscapeRevocationURL, kNetscapeRevocationUrl, Ia5String) \
  X(Ta_netscapeCaRevocationURL, kNetscapeCaRevocationUrl, Ia5String) \
  X(Ta_netscapeCertRenewalURL, kNetscapeCertRenewalUrl, Ia5String) \
  X(Ta_netscapeSslServerName, kNetscapeSslServerName, Ia5String) \
  X(Ta_logotype, kLogotype, AnySequence) \
  X(Ta_spcCertSrvCaVersion, kSpcCertSrvCaVersion, Integer) \
  X(Ta_spcEnrollCerttypeExtension, kSpcEnrollCerttype, BmpString) \
  X(TceNetscapeComment, kNetscapeComment, Ia5String) \
  X(TceUaDRFO, kUaDrfo, AnyElement) \
  X(TceAuthorityInfoAccess, kAuthorityInfoAccess, AccessDescriptions) \
  X(TceQcStatements, kQcStatements, QcStatements) \
  X(TceSubjectDirectoryAttributes, kSubjectDirectoryAttributes, Attributes) \
  X(TcePrivateKeyUsagePeriod, kPrivateKeyUsagePeriod, KeyUsagePeriod) \
  X(TceSubjectAltName, kSubjectAltName, GeneralNames) \
  X(TceIssuerAltName, kIssuerAltName, GeneralNames) \
  X(TceSboxId, kSboxId, AnyElement) \
  X(TceCRLNumber, kCrlNumber, Integer) \
  X(TceReasonCode, kReasonCode, Enumerated) \
  X(TceInstructionCode, kInstructionCode, Oid) \
  X(TceInvalidityDate, kInvalidityDate, GeneralizedTime) \
  X(TceDeltaCRLIndicator, kDeltaCrlIndicator, Integer) \
  X(TceIssuingDistributionPoint, kIssuingDistributionPoint, IssuingDistributionPoint) \
  X(TceCertificateIssuer, kCertificateIssuer, GeneralNames) \
  X(TceNameConstraints, kNameConstraints, NameConstraints) \
  X(TceCRLDistributionPoints, kCrlDistributionPoints, DistributionPoints) \
  X(TceFreshestCRL, kFreshestCrl, DistributionPoints) \
  X(TceCertificatePolicies, kCertificatePolicies, CertificatePolicies) \
  X(TcePolicyMappings, kPolicyMappings, PolicyMappings) \
  X(TcePolicyConstraints, kPolicyConstraints, PolicyConstraints) \
  X(TceAuthorityKeyIdentifierObsolete, kAuthorityKeyIdentifierObsolete, \
    ObsoleteAuthorityKeyIdentifier) \
  X(TnetscapeCertType, kNetscapeCertType, BitString) \
  X(TspcFinancialCriteria, kSpcFinancialCriteria, FinancialCriteria)
// clang-format on

#define QUILLON_X509_DECLARE_EXTENSION(Name, Kind, Shape)                                   \
  class Name : public TDecodedFresh<Name, TX509CertificateExtension> {                      \
   public:                                                                                  \
    static constexpr uint16_t kOid = IndexOfTableClass(#Name);                              \
    static_assert(kOid != kUnknownOid, #Name " has no entry");                              \
    uint16_t Oid() const override { return kOid; }                                          \
    X509ExtensionType Type() const override { return X509ExtensionType::Kind; }             \
                                                                                            \
   protected:                                                                               \
    bool DecodeValue(DerData value) override { return x509_extension_shape::Shape(value); } \
  };
QUILLON_X509_CHECKED_EXTENSIONS(QUILLON_X509_DECLARE_EXTENSION)
#undef QUILLON_X509_DECLARE_EXTENSION

}  // namespace quillon::ackseal

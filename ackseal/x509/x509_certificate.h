#pragma once
// X.509 certificates as the signing plug-in uses them: the signer's certificate, whose issuer and
// serial number identify the signer, whose public-key algorithm becomes the signature algorithm
// and which travels in the SignedData; and the certificates of time-stamp replies.
//
//   Certificate ::= SEQUENCE { tbsCertificate TBSCertificate,
//                              signatureAlgorithm AlgorithmIdentifier, signatureValue BIT STRING }
//   TBSCertificate ::= SEQUENCE { version [0] EXPLICIT INTEGER DEFAULT v1,
//     serialNumber INTEGER, signature AlgorithmIdentifier, issuer Name,
//     validity SEQUENCE { notBefore Time, notAfter Time }, subject Name,
//     subjectPublicKeyInfo SEQUENCE { algorithm AlgorithmIdentifier, subjectPublicKey BIT STRING },
//     issuerUniqueID [1] IMPLICIT BIT STRING OPTIONAL, subjectUniqueID [2] IMPLICIT BIT STRING
//     OPTIONAL, extensions [3] EXPLICIT SEQUENCE OF Extension OPTIONAL }
//
// Nothing is verified here: not the signature, not the validity period, not the chain. The
// tbsCertificate is kept byte for byte as read and written back unchanged, so a certificate
// re-encodes exactly as long as its outer SEQUENCE, signatureAlgorithm and signatureValue used
// DER.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ackseal/asn1/algorithm.h"
#include "ackseal/asn1/big_integer.h"
#include "ackseal/asn1/der_time.h"
#include "ackseal/x509/x509_extension.h"
#include "ackseal/x509/x509_name.h"

namespace quillon::ackseal {

// An AlgorithmIdentifier whose identifier has no algorithm class (an issuer's RSA or ECDSA, say):
// kept as read and written back unchanged; it can do nothing and has type code 0.
class TX509UndefinedAlgorithm : public TUndefinedAlgorithm {
 public:
  // A SEQUENCE that starts with an OBJECT IDENTIFIER.
  bool Decode(DerData data, size_t& pos) override;
  ByteBuffer Encode() const override { return element_; }
  const ObjectIdentifier& Id() const { return id_; }

 private:
  ObjectIdentifier id_;
  ByteBuffer element_;
};

// The AlgorithmIdentifier of a certificate field: an object of the registered algorithm class, or
// a TX509UndefinedAlgorithm when the identifier has none. Null when the element is malformed or the
// registered class refuses its parameters.
std::unique_ptr<TsmAlgorithm> DecodeCertificateAlgorithm(DerData data, size_t& pos);

struct X509Time {
  uint8_t tag = 0;  // kTagUtcTime or kTagGeneralizedTime
  std::string text;
  // 100-nanosecond units since 1601-01-01; none when the text does not convert.
  std::optional<int64_t> file_time;
};

class TX509Certificate : public TsmPrimitive {
 public:
  // One Certificate at pos. On failure everything read so far is dropped, pos is unchanged and
  // DecodeFailure() names the field that failed.
  bool Decode(DerData data, size_t& pos) override;
  // SEQUENCE of the tbsCertificate bytes as read, the signatureAlgorithm re-encoded and the
  // signatureValue. Empty before a successful Decode.
  ByteBuffer Encode() const override;
  // A copy made by encoding and decoding, with the key identifier computed so far; null when that
  // fails.
  std::unique_ptr<TX509Certificate> Clone() const;

  // Why the last Decode failed (a diagnostic text naming the field); empty after a success.
  const std::string& DecodeFailure() const { return failure_; }

  // Set when a critical extension was not recognised: its identifier has no class, or its class
  // could not decode it.
  bool UnrecognisedCriticalExtension() const { return unrecognised_critical_; }
  // From the [0] field; 0 when absent.
  int32_t Version() const { return version_; }
  const BigInteger& SerialNumber() const { return serial_; }
  // tbsCertificate's signature algorithm; null before a successful Decode.
  const TsmAlgorithm* InnerSignatureAlgorithm() const { return inner_signature_.get(); }
  const TX509RDNSequence& Issuer() const { return issuer_; }
  const X509Time& NotBefore() const { return not_before_; }
  const X509Time& NotAfter() const { return not_after_; }
  const TX509RDNSequence& Subject() const { return subject_; }
  // The subjectPublicKeyInfo algorithm with its parameters; null before a successful Decode.
  const TsmAlgorithm* PublicKeyAlgorithm() const { return public_key_algorithm_.get(); }
  // The subjectPublicKey bits (for DSTU 4145 keys a DER OCTET STRING holding the point).
  const ByteBuffer& PublicKey() const { return public_key_; }
  uint8_t PublicKeyUnusedBits() const { return public_key_unused_bits_; }
  // The contents of the [1] and [2] fields (unused-bits octet, then the bits); empty when absent.
  const ByteBuffer& IssuerUniqueId() const { return issuer_unique_id_; }
  const ByteBuffer& SubjectUniqueId() const { return subject_unique_id_; }
  // The extensions kept, in certificate order; HasExtensions() tells whether the [3] field was
  // there at all.
  bool HasExtensions() const { return has_extensions_; }
  const std::vector<std::unique_ptr<TX509CertificateExtension>>& Extensions() const {
    return extensions_;
  }
  // The extension of a kind (not kUnknown); null when the certificate has none.
  const TX509CertificateExtension* FindExtension(X509ExtensionType type) const;
  // The exact bytes of tbsCertificate as read.
  const ByteBuffer& TbsCertificate() const { return tbs_; }
  // The outer signatureAlgorithm; null before a successful Decode.
  const TsmAlgorithm* SignatureAlgorithm() const { return signature_algorithm_.get(); }
  const ByteBuffer& SignatureValue() const { return signature_; }
  uint8_t SignatureUnusedBits() const { return signature_unused_bits_; }

  // The key identifier of PublicKey() (see KeyIdentifierHex), computed on request and kept. False
  // when the hash fails; a missing curve and hash library throws its loader's texts.
  bool ComputeKeyId();
  // Empty until ComputeKeyId succeeded.
  const std::string& KeyId() const { return key_id_; }

 private:
  bool DecodeFields(DerData data, size_t& pos);
  bool DecodeExtensions(DerData data, size_t& pos);
  void Reset();

  std::string failure_;
  bool unrecognised_critical_ = false;
  int32_t version_ = 0;
  BigInteger serial_;
  std::unique_ptr<TsmAlgorithm> inner_signature_;
  TX509RDNSequence issuer_;
  X509Time not_before_, not_after_;
  TX509RDNSequence subject_;
  std::unique_ptr<TsmAlgorithm> public_key_algorithm_;
  ByteBuffer public_key_;
  uint8_t public_key_unused_bits_ = 0;
  ByteBuffer issuer_unique_id_, subject_unique_id_;
  bool has_extensions_ = false;
  std::vector<std::unique_ptr<TX509CertificateExtension>> extensions_;
  ByteBuffer tbs_;
  std::unique_ptr<TsmAlgorithm> signature_algorithm_;
  ByteBuffer signature_;
  uint8_t signature_unused_bits_ = 0;
  std::string key_id_;
};

// A copy of the certificate's public-key algorithm (with its parameters) in verification mode,
// holding the certificate's public key; null when the algorithm cannot verify or refuses the key.
// For DSTU 4145 this is where a key off the curve is refused. A missing curve and hash library
// throws its loader's texts.
std::unique_ptr<TsmAlgorithm> AcceptPublicKey(const TX509Certificate& certificate);

// The GOST 34.311 hash (default table) of key bytes as 64 lower-case hexadecimal digits, the
// identifier by which a key token's public key is matched with a certificate's. Empty when the
// hash fails; a missing curve and hash library throws its loader's texts.
std::string KeyIdentifierHex(DerData key_bytes);

}  // namespace quillon::ackseal

#pragma once
// TctsdSignerInfo, one signer of a SignedData:
//
//   SignerInfo ::= SEQUENCE { version INTEGER, sid SignerIdentifier,
//     digestAlgorithm AlgorithmIdentifier, signedAttrs [0] IMPLICIT SET OF Attribute OPTIONAL,
//     signatureAlgorithm AlgorithmIdentifier, signature OCTET STRING,
//     unsignedAttrs [1] IMPLICIT SET OF Attribute OPTIONAL }
//   SignerIdentifier ::= CHOICE { issuerAndSerialNumber SEQUENCE { issuer Name,
//     serialNumber INTEGER }, subjectKeyIdentifier [0] OCTET STRING }
//
// Attribute sets keep their list order (they are not sorted). The signature covers the signed
// attributes encoded as a SET (tag 31) in that same order, so the [0] field written here has the
// same content as what was signed.

#include <cstdint>
#include <memory>

#include "ackseal/asn1/algorithm.h"
#include "ackseal/asn1/big_integer.h"
#include "ackseal/cms/cms_attribute.h"
#include "ackseal/x509/x509_certificate.h"
#include "ackseal/x509/x509_name.h"

namespace quillon::ackseal {

class TctsdSignerInfo : public TsmPrimitive {
 public:
  // Algorithms are read by DecodeCertificateAlgorithm, so identifiers without a class here (a
  // time-stamp authority's RSA or ECDSA) are kept as read.
  bool Decode(DerData data, size_t& pos) override;
  // Empty while the digest or signature algorithm is missing.
  ByteBuffer Encode() const override;
  // A copy made by encoding and decoding; null when that fails.
  std::unique_ptr<TctsdSignerInfo> Clone() const;

  int32_t Version() const { return version_; }
  void SetVersion(int32_t version) { version_ = version; }

  // Identifies the signer by the certificate's issuer and serial number and takes a copy of its
  // public-key algorithm (with the parameters) as the signature algorithm. False when the
  // certificate has not been decoded or a copy fails.
  bool SetSigner(const TX509Certificate& certificate);
  // Null when the signer is identified by a subject key identifier.
  const TX509RDNSequence* Issuer() const { return issuer_.get(); }
  const BigInteger& SerialNumber() const { return serial_; }
  // The [0] subjectKeyIdentifier; empty for issuerAndSerialNumber.
  const ByteBuffer& SubjectKeyIdentifier() const { return subject_key_id_; }
  // True when the certificate is the one the sid names (issuer and serial number).
  bool Identifies(const TX509Certificate& certificate) const;

  TsmAlgorithm* DigestAlgorithm() const { return digest_algorithm_.get(); }
  void SetDigestAlgorithm(std::unique_ptr<TsmAlgorithm> algorithm) {
    digest_algorithm_ = std::move(algorithm);
  }
  TsmAlgorithm* SignatureAlgorithm() const { return signature_algorithm_.get(); }
  void SetSignatureAlgorithm(std::unique_ptr<TsmAlgorithm> algorithm) {
    signature_algorithm_ = std::move(algorithm);
  }

  CmsAttributes& SignedAttributes() { return signed_attrs_; }
  const CmsAttributes& SignedAttributes() const { return signed_attrs_; }
  // Created on first use; an empty list is not written.
  CmsAttributes& UnsignedAttributes() { return unsigned_attrs_; }
  const CmsAttributes& UnsignedAttributes() const { return unsigned_attrs_; }

  // What the signature covers: the signed attributes as a SET (tag 31) in list order.
  ByteBuffer SignedAttributesEncoding() const;
  // For a decoded SignerInfo, the SET (tag 31) of the [0] field's content exactly as read (what a
  // verifier must hash); SignedAttributesEncoding() otherwise.
  ByteBuffer SignedAttributesAsSigned() const;

  // The SignerInfo element exactly as read; empty for one built here.
  const ByteBuffer& ElementAsRead() const { return element_as_read_; }

  // The bytes of the signature OCTET STRING.
  const ByteBuffer& Signature() const { return signature_; }
  void SetSignature(ByteBuffer signature) { signature_ = std::move(signature); }

 private:
  bool DecodeFields(DerData data, size_t& pos);

  int32_t version_ = 1;
  std::unique_ptr<TX509RDNSequence> issuer_;
  BigInteger serial_;
  ByteBuffer subject_key_id_;
  std::unique_ptr<TsmAlgorithm> digest_algorithm_;
  CmsAttributes signed_attrs_;
  ByteBuffer signed_attrs_as_read_;
  bool signed_attrs_read_ = false;
  std::unique_ptr<TsmAlgorithm> signature_algorithm_;
  ByteBuffer signature_;
  CmsAttributes unsigned_attrs_;
  ByteBuffer element_as_read_;
};

}  // namespace quillon::ackseal

#pragma once
// Certificates with DSTU 4145 keys made on the spot, for tests and for setting up a signing test
// bed: a key pair on a standard polynomial-basis curve in either byte order, with the named-curve
// identifier or explicit parameters and an S-box, and certificates signed with GOST 34.311 and
// DSTU 4145 through the curve and hash library. Not used on the signing path.
//
// Every operation throws quillon::Error when the library refuses a step; a missing library or
// export throws its loader's texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ackseal/asn1/big_integer.h"
#include "ackseal/asn1/byte_buffer.h"
#include "ackseal/asn1/der_tags.h"
#include "ackseal/asn1/der_time.h"
#include "ackseal/gostcrypto/dstu4145_params.h"

namespace quillon::ackseal {

struct Dstu4145KeySpec {
  // The degree of a standard polynomial-basis curve the library can load (163 to 431).
  int m = 163;
  bool big_endian = false;
  // ECBinary parameters instead of the named-curve identifier.
  bool explicit_curve = false;
  // A 64-byte packed S-box (dke) for the parameters; empty for none.
  ByteBuffer dke;
  // Zero: a fresh key drawn by the library's generator.
  BigInteger private_key;
};

struct Dstu4145KeyPair {
  bool big_endian = false;
  TDSTU4145Params params;
  BigInteger private_key;
  // The subjectPublicKey bits: a DER OCTET STRING holding the compressed point in the variant's
  // byte order.
  ByteBuffer public_key;

  // The registry index of the variant's algorithm.
  uint16_t Oid() const;
  // The AlgorithmIdentifier of the key (the variant's identifier and the parameters).
  ByteBuffer AlgorithmIdentifier() const;
  // The GOST 34.311 (with the parameters' S-box) and DSTU 4145 signature of data, as the DER
  // OCTET STRING a certificate's signatureValue carries.
  ByteBuffer Sign(DerData data) const;
};

Dstu4145KeyPair MakeDstu4145KeyPair(const Dstu4145KeySpec& spec = {});

// One attribute of a name; every entry becomes a RelativeDistinguishedName of its own.
struct X509NameEntry {
  std::string type;  // dotted identifier, e.g. "2.5.4.3"
  uint8_t tag = kTagUtf8String;
  std::string value;
};

struct CertificateSpec {
  // None: the [0] field is left out (version 1).
  std::optional<int32_t> version = 2;
  BigInteger serial = BigInteger::FromUint64(1);
  std::vector<X509NameEntry> subject = {{"2.5.4.3", kTagUtf8String, "Ackseal test signer"}};
  // Empty: the subject (a self-signed certificate).
  std::vector<X509NameEntry> issuer;
  Asn1Time not_before{kTagUtcTime, "250101000000Z"};
  Asn1Time not_after{kTagUtcTime, "350101000000Z"};
  // Contents of [1] / [2] (unused-bits octet, then the bits); empty leaves the field out.
  ByteBuffer issuer_unique_id, subject_unique_id;
  // Extension elements (EncodeExtension) for the [3] field; none leaves the field out.
  std::optional<std::vector<ByteBuffer>> extensions;
};

ByteBuffer EncodeName(const std::vector<X509NameEntry>& entries);
ByteBuffer EncodeExtension(std::string_view dotted_id, bool critical, DerData value);
// The usual extensions of a signing certificate: key usage digitalSignature and nonRepudiation
// (critical), basic constraints without CA, and the subject key identifier given.
std::vector<ByteBuffer> SigningCertificateExtensions(DerData key_identifier);

// The tbsCertificate of spec for subject's key, naming signature_algorithm as its signature.
ByteBuffer EncodeTbsCertificate(const CertificateSpec& spec, const Dstu4145KeyPair& subject,
                                DerData signature_algorithm);
// SEQUENCE of the three parts; the signature goes into a BIT STRING.
ByteBuffer AssembleCertificate(DerData tbs, DerData signature_algorithm, DerData signature,
                               uint8_t unused_bits = 0);
// The certificate of spec for subject's key, signed with issuer's key.
ByteBuffer BuildCertificate(const CertificateSpec& spec, const Dstu4145KeyPair& subject,
                            const Dstu4145KeyPair& issuer);
ByteBuffer BuildSelfSignedCertificate(const CertificateSpec& spec, const Dstu4145KeyPair& key);

// "-----BEGIN CERTIFICATE-----", the Base64 of der in lines of line_length characters (0: one
// line), "-----END CERTIFICATE-----", every line ended by eol.
std::string ToPem(DerData der, std::string_view eol = "\n", size_t line_length = 64);

}  // namespace quillon::ackseal

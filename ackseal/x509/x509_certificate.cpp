/*
 * Decodes an X.509 Certificate into its fields and keeps the tbsCertificate bytes exactly as read,
 * so that Encode can rebuild the certificate from them plus the outer signatureAlgorithm and
 * signatureValue. Decode resets the object and lets DecodeFields walk the TBSCertificate in order
 * inside ASN1Frame bounds. DecodeFields hands each AlgorithmIdentifier to
 * DecodeCertificateAlgorithm and the [3] field to DecodeExtensions, which builds extension objects
 * through the OID registry. After a failure only the diagnostic in failure_ survives. Clone copies
 * by encoding and decoding again; AcceptPublicKey and KeyIdentifierHex turn the decoded public key
 * into a verifying algorithm or a GOST 34.311 hex identifier.
 */
#include "ackseal/x509/x509_certificate.h"

#include "ackseal/asn1/der_writer.h"
#include "ackseal/gostcrypto/gost34311.h"
#include "foundation/ascii_text.h"

namespace quillon::ackseal {

namespace {

// The header of the element at pos when it has this class, form and tag.
bool NextIs(DerData data, size_t pos, uint8_t cls, bool constructed, uint32_t tag) {
  // Only peeks: pos is taken by value, so nothing is consumed. A header that cannot be read counts
  // as a mismatch.
  DerHeader header;
  return ReadHeader(data, pos, header) >= 0 && header.cls == cls &&
         header.constructed == constructed && header.tag == tag;
}

// Only a ReadTime failure rejects the time. A text that TimeToFileTime cannot convert still
// succeeds, and file_time holds whatever the conversion returned.
bool ReadValidityTime(DerData data, size_t& pos, X509Time& time) {
  Asn1Time read;
  if (!ReadTime(data, pos, read)) return false;
  time.tag = read.tag;
  time.text = std::move(read.text);
  time.file_time = TimeToFileTime(time.tag, time.text);
  return true;
}

}  // namespace

// Works on a copy p, so pos moves only on success. Any parameters after the OID are skipped
// unread.
bool TX509UndefinedAlgorithm::Decode(DerData data, size_t& pos) {
  size_t p = pos;
  ASN1Frame frame;
  ObjectIdentifier id;
  if (!OpenSequence(data, p, frame) || !MoreElements(data, p, frame) || !ReadOid(data, p, id)) {
    return false;
  }
  while (MoreElements(data, p, frame)) {
    if (!SkipElement(data, p)) return false;
  }
  if (!CloseFrame(data, p, frame)) return false;
  id_ = std::move(id);
  // Keeps the whole SEQUENCE with its header, so Encode returns the input bytes unchanged. For
  // example, a 15-byte element at pos 10 leaves p at 25 and keeps bytes 10 to 24.
  element_ = ByteBuffer(data.subspan(pos, p - pos));
  pos = p;
  return true;
}

// PeekSequenceOid finds the registry index without consuming anything. A null object, or one of a
// class that is not a TsmAlgorithm, falls back to TX509UndefinedAlgorithm.
std::unique_ptr<TsmAlgorithm> DecodeCertificateAlgorithm(DerData data, size_t& pos) {
  uint16_t index = kUnknownOid;
  if (!oid_registry::PeekSequenceOid(data, pos, index)) return nullptr;
  std::unique_ptr<TsmIdentifiedObject> object = oid_registry::Create(index);
  std::unique_ptr<TsmAlgorithm> algorithm;
  if (dynamic_cast<TsmAlgorithm*>(object.get()) != nullptr) {
    // The dynamic_cast above has already proved the type, so ownership moves by release without a
    // second check.
    algorithm.reset(static_cast<TsmAlgorithm*>(object.release()));
  } else {
    algorithm = std::make_unique<TX509UndefinedAlgorithm>();
  }
  if (!algorithm->Decode(data, pos)) return nullptr;
  return algorithm;
}

// Clears every field, key_id_ included, so a reused object keeps nothing from an earlier
// certificate. Decode calls it before a parse and again after a failed one.
void TX509Certificate::Reset() {
  failure_.clear();
  unrecognised_critical_ = false;
  version_ = 0;
  serial_ = BigInteger();
  inner_signature_.reset();
  issuer_.Clear();
  not_before_ = not_after_ = X509Time();
  subject_.Clear();
  public_key_algorithm_.reset();
  public_key_.Clear();
  public_key_unused_bits_ = 0;
  issuer_unique_id_.Clear();
  subject_unique_id_.Clear();
  has_extensions_ = false;
  extensions_.clear();
  tbs_.Clear();
  signature_algorithm_.reset();
  signature_.Clear();
  signature_unused_bits_ = 0;
  key_id_.clear();
}

bool TX509Certificate::Decode(DerData data, size_t& pos) {
  Reset();
  size_t p = pos;
  if (!DecodeFields(data, p)) {
    // failure_ is moved aside because the second Reset clears it. Afterwards the object holds
    // nothing but the diagnostic.
    std::string failure = std::move(failure_);
    Reset();
    failure_ = std::move(failure);
    return false;
  }
  pos = p;
  return true;
}

bool TX509Certificate::DecodeFields(DerData data, size_t& pos) {
  // Records the failing field and returns false, so each check can end in return fail("field").
  const auto fail = [this](const char* what) {
    failure_ = what;
    return false;
  };

  // The readers shorten an element that claims more bytes than the data holds. A certificate cut
  // short would then lose its tail unnoticed (the signature, say), so the outer SEQUENCE must
  // fit, and reading stops at its end: an inner element that claims too much then overruns its
  // frame, which fails, unless it is the last one, signatureValue, which is checked by itself.
  DerHeader header;
  const int header_size = ReadHeader(data, pos, header);
  if (header_size < 0) return fail("malformed certificate header");
  if (!ElementFits(data, pos)) return fail("data ends inside the certificate");
  // When the header reports a negative length, no trimming is done and data stays as passed.
  if (header.length >= 0) {
    // For example, a 4-byte header at pos 0 that declares 500 bytes keeps data[0, 504). Bytes
    // after the certificate are then out of reach of every reader below.
    data = data.first(pos + static_cast<size_t>(header_size) + static_cast<size_t>(header.length));
  }
  ASN1Frame outer, tbs;
  if (!OpenSequence(data, pos, outer)) return fail("certificate is no SEQUENCE");
  // Marks the TBS header, so tbs_ later holds the TBS SEQUENCE with its tag and length.
  const size_t tbs_start = pos;
  if (!MoreElements(data, pos, outer) || !OpenSequence(data, pos, tbs)) {
    return fail("tbsCertificate");
  }

  // Version is optional, so a missing first element is reported under serialNumber's name.
  if (!MoreElements(data, pos, tbs)) return fail("serialNumber");
  // The version is read only when a constructed [0] comes first. Otherwise version_ stays 0 and
  // the element is read as serialNumber.
  if (NextIs(data, pos, kClassContext, true, 0)) {
    ASN1Frame version;
    if (!OpenContextTag(data, pos, 0, version) || !ReadInteger(data, pos, version_) ||
        !CloseFrame(data, pos, version)) {
      return fail("version");
    }
  }
  if (!MoreElements(data, pos, tbs) || !ReadBigInteger(data, pos, serial_)) {
    return fail("serialNumber");
  }
  // The assignment inside the condition keeps the decoded object, and a null result fails the
  // check.
  if (!MoreElements(data, pos, tbs) ||
      !(inner_signature_ = DecodeCertificateAlgorithm(data, pos))) {
    return fail("signature");
  }
  if (!MoreElements(data, pos, tbs) || !issuer_.Decode(data, pos)) return fail("issuer");

  ASN1Frame validity;
  // notBefore must come before notAfter, and nothing may follow them inside validity.
  if (!MoreElements(data, pos, tbs) || !OpenSequence(data, pos, validity) ||
      !MoreElements(data, pos, validity) || !ReadValidityTime(data, pos, not_before_) ||
      !MoreElements(data, pos, validity) || !ReadValidityTime(data, pos, not_after_) ||
      !CloseFrame(data, pos, validity)) {
    return fail("validity");
  }
  if (!MoreElements(data, pos, tbs) || !subject_.Decode(data, pos)) return fail("subject");

  ASN1Frame key_info;
  // An empty subjectPublicKey is refused, so PublicKey() is non-empty after any successful Decode.
  if (!MoreElements(data, pos, tbs) || !OpenSequence(data, pos, key_info) ||
      !MoreElements(data, pos, key_info) ||
      !(public_key_algorithm_ = DecodeCertificateAlgorithm(data, pos)) ||
      !MoreElements(data, pos, key_info) ||
      !ReadBitString(data, pos, public_key_, public_key_unused_bits_) || public_key_.empty() ||
      !CloseFrame(data, pos, key_info)) {
    return fail("subjectPublicKeyInfo");
  }

  // The optional fields are tried in the order [1], [2], [3]. An absent field is passed over, but
  // one out of order stays unread and then fails the CloseFrame of tbs.
  if (MoreElements(data, pos, tbs) && NextIs(data, pos, kClassContext, false, 1) &&
      !ReadPrimitive(data, pos, kClassContext, 1, issuer_unique_id_)) {
    return fail("issuerUniqueID");
  }
  if (MoreElements(data, pos, tbs) && NextIs(data, pos, kClassContext, false, 2) &&
      !ReadPrimitive(data, pos, kClassContext, 2, subject_unique_id_)) {
    return fail("subjectUniqueID");
  }
  if (MoreElements(data, pos, tbs) && NextIs(data, pos, kClassContext, true, 3)) {
    // DecodeExtensions sets failure_ itself, so its false is returned as it is.
    if (!DecodeExtensions(data, pos)) return false;
  }
  if (!CloseFrame(data, pos, tbs)) return fail("tbsCertificate does not end after its fields");
  tbs_ = ByteBuffer(data.subspan(tbs_start, pos - tbs_start));

  if (!MoreElements(data, pos, outer) ||
      !(signature_algorithm_ = DecodeCertificateAlgorithm(data, pos))) {
    return fail("signatureAlgorithm");
  }
  if (!MoreElements(data, pos, outer) || !ElementFits(data, pos) ||
      !ReadBitString(data, pos, signature_, signature_unused_bits_)) {
    return fail("signatureValue");
  }
  if (!CloseFrame(data, pos, outer)) return fail("certificate does not end after signatureValue");
  // Only TypeCode is compared, not the parameters or the encodings.
  if (inner_signature_->TypeCode() != signature_algorithm_->TypeCode()) {
    return fail("signature and signatureAlgorithm name different algorithms");
  }
  return true;
}

// The [3] EXPLICIT tag is opened first and then the SEQUENCE OF Extension. has_extensions_ is set
// once both are open, even when the list is empty.
bool TX509Certificate::DecodeExtensions(DerData data, size_t& pos) {
  const auto fail = [this](const char* what) {
    failure_ = what;
    return false;
  };
  ASN1Frame explicit_tag, list;
  if (!OpenContextTag(data, pos, 3, explicit_tag) || !MoreElements(data, pos, explicit_tag) ||
      !OpenSequence(data, pos, list)) {
    return fail("extensions");
  }
  has_extensions_ = true;
  while (MoreElements(data, pos, list)) {
    X509ExtensionParts parts;
    if (!ReadExtensionParts(data, pos, parts)) return fail("extensions");

    // Lookup maps the identifier to a registry index and Create builds that class. Any object that
    // is not a TX509CertificateExtension is replaced by an Unknown extension holding the
    // identifier and the raw value.
    std::unique_ptr<TsmIdentifiedObject> object =
        oid_registry::Create(oid_registry::Lookup(parts.id));
    std::unique_ptr<TX509CertificateExtension> extension;
    if (dynamic_cast<TX509CertificateExtension*>(object.get()) != nullptr) {
      extension.reset(static_cast<TX509CertificateExtension*>(object.release()));
      if (!extension->SetParts(parts)) {
        // A value its class cannot read is dropped; the certificate still decodes.
        if (parts.critical) unrecognised_critical_ = true;
        continue;
      }
    } else {
      auto unknown = std::make_unique<TX509CertificateExtensionUnknown>();
      unknown->SetId(parts.id);
      unknown->SetParts(parts);
      if (parts.critical) unrecognised_critical_ = true;
      extension = std::move(unknown);
    }

    // One extension of each kind; extensions without a class of their own are told apart by
    // their identifiers.
    for (const auto& kept : extensions_) {
      if (kept->Type() != extension->Type()) continue;
      const auto* a = dynamic_cast<const TX509CertificateExtensionUnknown*>(kept.get());
      const auto* b = dynamic_cast<const TX509CertificateExtensionUnknown*>(extension.get());
      // Two extensions of the same Type clash unless both are Unknown with different identifiers.
      // Two TceKeyUsage objects therefore fail, while two distinct unregistered OIDs are both
      // kept. A dropped extension is never compared.
      if (a == nullptr || b == nullptr || a->Id() == b->Id()) {
        return fail("extension appears twice");
      }
    }
    extensions_.push_back(std::move(extension));
  }
  // The list closes first and then the explicit tag, so nothing may follow the SEQUENCE inside
  // [3].
  if (!CloseFrame(data, pos, list) || !CloseFrame(data, pos, explicit_tag)) {
    return fail("extensions");
  }
  return true;
}

ByteBuffer TX509Certificate::Encode() const {
  // tbs_ and signature_algorithm_ are both set only by a successful Decode, so a reset or failed
  // object encodes to empty.
  if (tbs_.empty() || !signature_algorithm_) return {};
  return EncodeSequence(
      {tbs_, signature_algorithm_->Encode(), EncodeBitString(signature_, signature_unused_bits_)});
}

std::unique_ptr<TX509Certificate> TX509Certificate::Clone() const {
  const ByteBuffer encoding = Encode();
  auto copy = std::make_unique<TX509Certificate>();
  size_t pos = 0;
  // pos must reach the end of the encoding, so trailing bytes fail. key_id_ is copied afterwards
  // because Decode's Reset clears it.
  if (encoding.empty() || !copy->Decode(encoding, pos) || pos != encoding.size()) return nullptr;
  copy->key_id_ = key_id_;
  return copy;
}

const TX509CertificateExtension* TX509Certificate::FindExtension(X509ExtensionType type) const {
  // kUnknown is refused because DecodeExtensions may keep several unknown extensions of that type.
  // For any other type the first match is the only one.
  if (type == X509ExtensionType::kUnknown) return nullptr;
  for (const auto& extension : extensions_) {
    if (extension->Type() == type) return extension.get();
  }
  return nullptr;
}

bool TX509Certificate::ComputeKeyId() {
  // key_id_ is overwritten even when hashing fails, which leaves it empty.
  key_id_ = KeyIdentifierHex(public_key_);
  return !key_id_.empty();
}

std::unique_ptr<TsmAlgorithm> AcceptPublicKey(const TX509Certificate& certificate) {
  if (certificate.PublicKeyAlgorithm() == nullptr) return nullptr;
  // Works on a clone, so the certificate's own algorithm object is never switched into a mode or
  // given a key.
  std::unique_ptr<TsmAlgorithm> algorithm = certificate.PublicKeyAlgorithm()->CloneAlgorithm();
  if (!algorithm) return nullptr;
  // Signature algorithms verify in mode 5, key algorithms with a public key in mode 3.
  if (!algorithm->SetMode(kModeVerify) && !algorithm->SetMode(kModeVerifyPublic)) return nullptr;
  if (!algorithm->SetKey(certificate.PublicKey())) return nullptr;
  return algorithm;
}

std::string KeyIdentifierHex(DerData key_bytes) {
  TaGOST34311 hash;
  ByteBuffer digest;
  // Each step must succeed or the result is empty, which ComputeKeyId reports as false. The 64 hex
  // digits come from a 32-byte digest.
  if (!hash.HashInit() || !hash.HashUpdate(key_bytes) || !hash.HashFinal(digest)) return {};
  return HexOf(digest, HexCase::kLower);
}

}  // namespace quillon::ackseal

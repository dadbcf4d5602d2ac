/*
 * Reads and writes one SignerInfo. Decode bounds the nesting depth and refuses a cut element, then
 * DecodeFresh runs DecodeFields. DecodeFields reads each field on a local cursor and keeps both
 * the raw signed-attribute content and the whole element as read. Encode rebuilds the element from
 * the members, and Clone round-trips through Encode and Decode. SetSigner fills the
 * issuerAndSerialNumber sid and the signature algorithm from a certificate, and
 * SignedAttributesAsSigned prefers the bytes as read so a verifier hashes exactly what was signed.
 */
#include "ackseal/cms/signer_info.h"

#include "ackseal/asn1/der_reader.h"

namespace quillon::ackseal {

namespace {

// True when the element at pos has this class, tag and form.
bool NextIs(DerData data, size_t pos, uint8_t cls, uint32_t tag, bool constructed) {
  DerHeader header;
  return ReadHeader(data, pos, header) > 0 && header.cls == cls && header.tag == tag &&
         header.constructed == constructed;
}

}  // namespace

bool TctsdSignerInfo::Decode(DerData data, size_t& pos) {
  DecodeDepthGuard depth;
  if (!depth.ok() || !ElementFits(data, pos)) return false;
  return DecodeFresh(*this, data, pos, &TctsdSignerInfo::DecodeFields);
}

bool TctsdSignerInfo::DecodeFields(DerData data, size_t& pos) {
  size_t p = pos;
  ASN1Frame info;
  if (!OpenSequence(data, p, info) || !MoreElements(data, p, info) ||
      !ReadInteger(data, p, version_) || !MoreElements(data, p, info)) {
    return false;
  }
  // A universal constructed SEQUENCE selects issuerAndSerialNumber; anything else must be a
  // primitive [0] subjectKeyIdentifier, or decoding fails.
  if (NextIs(data, p, kClassUniversal, kTagSequence, true)) {
    ASN1Frame sid;
    issuer_ = std::make_unique<TX509RDNSequence>();
    if (!OpenSequence(data, p, sid) || !MoreElements(data, p, sid) || !issuer_->Decode(data, p) ||
        !MoreElements(data, p, sid) || !ReadBigInteger(data, p, serial_) ||
        !CloseFrame(data, p, sid)) {
      return false;
    }
  } else if (!ReadPrimitive(data, p, kClassContext, 0, subject_key_id_)) {
    return false;
  }

  // The assignment inside the condition stores the algorithm and fails the decode when it comes
  // back null.
  if (!MoreElements(data, p, info) || !(digest_algorithm_ = DecodeCertificateAlgorithm(data, p)) ||
      !MoreElements(data, p, info)) {
    return false;
  }
  if (NextIs(data, p, kClassContext, 0, true)) {
    ASN1Frame attrs;
    // Signed attributes are DER (a verifier hashes them as read), so their length is definite.
    if (!OpenContextTag(data, p, 0, attrs) || attrs.length < 0) return false;
    signed_attrs_as_read_ =
        ByteBuffer(data.subspan(attrs.start, static_cast<size_t>(attrs.length)));
    signed_attrs_read_ = true;
    // The signed attributes are optional; without them, the element at p is read as the signature
    // algorithm.
    if (!DecodeAttributes(data, p, attrs, signed_attrs_) || !MoreElements(data, p, info)) {
      return false;
    }
  }
  if (!(signature_algorithm_ = DecodeCertificateAlgorithm(data, p)) ||
      !MoreElements(data, p, info) || !ReadOctetString(data, p, signature_)) {
    return false;
  }
  // Any element after the signature must be the [1] unsigned attributes, or decoding fails.
  if (MoreElements(data, p, info)) {
    ASN1Frame attrs;
    if (!OpenContextTag(data, p, 1, attrs) || !DecodeAttributes(data, p, attrs, unsigned_attrs_)) {
      return false;
    }
  }
  if (!CloseFrame(data, p, info)) return false;
  // The stored span runs from the SEQUENCE header at pos to the end of the element.
  element_as_read_ = ByteBuffer(data.subspan(pos, p - pos));
  pos = p;
  return true;
}

ByteBuffer TctsdSignerInfo::Encode() const {
  if (!digest_algorithm_ || !signature_algorithm_) return {};
  ByteBuffer sid;
  if (issuer_) {
    sid = EncodeSequence({issuer_->Encode(), EncodeBigInteger(serial_)});
  } else {
    // Using kClassContext | 0 as the tag writes a primitive [0] around the identifier bytes.
    sid = WriteTLV(kClassContext | 0, subject_key_id_);
  }
  const ByteBuffer version = EncodeInteger(version_);
  const ByteBuffer digest = digest_algorithm_->Encode();
  // An empty attribute list is left out rather than written as an empty field; 0xA0 and 0xA1 are
  // the constructed context tags 0 and 1.
  const ByteBuffer signed_attrs =
      signed_attrs_.empty() ? ByteBuffer() : WriteTLV(0xA0, EncodeListContent(signed_attrs_));
  const ByteBuffer signature_algorithm = signature_algorithm_->Encode();
  const ByteBuffer signature = EncodeOctetString(signature_);
  const ByteBuffer unsigned_attrs =
      unsigned_attrs_.empty() ? ByteBuffer() : WriteTLV(0xA1, EncodeListContent(unsigned_attrs_));
  return EncodeSequence(
      {version, sid, digest, signed_attrs, signature_algorithm, signature, unsigned_attrs});
}

std::unique_ptr<TctsdSignerInfo> TctsdSignerInfo::Clone() const {
  const ByteBuffer encoding = Encode();
  auto copy = std::make_unique<TctsdSignerInfo>();
  size_t pos = 0;
  // The copy must consume the whole encoding; anything short of that yields null.
  if (encoding.empty() || !copy->Decode(encoding, pos) || pos != encoding.size()) return nullptr;
  return copy;
}

bool TctsdSignerInfo::SetSigner(const TX509Certificate& certificate) {
  if (certificate.PublicKeyAlgorithm() == nullptr) return false;
  std::unique_ptr<TX509RDNSequence> issuer = certificate.Issuer().Clone();
  std::unique_ptr<TsmAlgorithm> algorithm = certificate.PublicKeyAlgorithm()->CloneAlgorithm();
  if (!issuer || !algorithm) return false;
  issuer_ = std::move(issuer);
  serial_ = certificate.SerialNumber();
  // Clearing the key identifier matters less than issuer_ being set, since Encode picks
  // issuerAndSerialNumber whenever an issuer is present.
  subject_key_id_.Clear();
  signature_algorithm_ = std::move(algorithm);
  return true;
}

bool TctsdSignerInfo::Identifies(const TX509Certificate& certificate) const {
  // The issuer is compared by its DER encoding and the serial by value; a signer identified by
  // subject key identifier never matches.
  return issuer_ != nullptr && serial_ == certificate.SerialNumber() &&
         issuer_->Encode() == certificate.Issuer().Encode();
}

ByteBuffer TctsdSignerInfo::SignedAttributesEncoding() const {
  return WriteTLV(kSetByte, EncodeListContent(signed_attrs_));
}

ByteBuffer TctsdSignerInfo::SignedAttributesAsSigned() const {
  // A decoded signer keeps its original bytes, so a re-encoding that differs in attribute order or
  // form cannot change what is hashed.
  if (signed_attrs_read_) return WriteTLV(kSetByte, signed_attrs_as_read_);
  return SignedAttributesEncoding();
}

}  // namespace quillon::ackseal

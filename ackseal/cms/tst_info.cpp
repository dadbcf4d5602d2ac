/*
 * Decodes an RFC 3161 TSTInfo from DER, checking each required field in order and keeping the
 * whole element's bytes so that Encode returns them unchanged. Decode first checks that the
 * element fits the data, then runs DecodeFields through DecodeFresh. DecodeFields reads from a
 * copy of the position and moves the caller's position only after the outer SEQUENCE closes.
 */
#include "ackseal/cms/tst_info.h"

#include "ackseal/asn1/der_reader.h"
#include "ackseal/x509/x509_certificate.h"

namespace quillon::ackseal {

bool TctTSTInfo::Decode(DerData data, size_t& pos) {
  if (!ElementFits(data, pos)) return false;
  return DecodeFresh(*this, data, pos, &TctTSTInfo::DecodeFields);
}

bool TctTSTInfo::DecodeFields(DerData data, size_t& pos) {
  size_t p = pos;
  ASN1Frame info, imprint;
  ObjectIdentifier policy;
  // Required fields, in their order. genTime must carry the GeneralizedTime tag, so a UTCTime
  // fails the whole decode.
  if (!OpenSequence(data, p, info) || !MoreElements(data, p, info) ||
      !ReadInteger(data, p, version_) || !MoreElements(data, p, info) ||
      !ReadOid(data, p, policy) || !MoreElements(data, p, info) ||
      !OpenSequence(data, p, imprint) || !MoreElements(data, p, imprint) ||
      !(hash_algorithm_ = DecodeCertificateAlgorithm(data, p)) || !MoreElements(data, p, imprint) ||
      !ReadOctetString(data, p, hashed_message_) || !CloseFrame(data, p, imprint) ||
      !MoreElements(data, p, info) || !ReadBigInteger(data, p, serial_) ||
      !MoreElements(data, p, info) || !ReadTime(data, p, gen_time_) ||
      gen_time_.tag != kTagGeneralizedTime) {
    return false;
  }
  // The optional fields in their order; each may be missing.
  ASN1Frame accuracy;
  // When the next element is not a SEQUENCE, accuracy counts as absent; when it is one, its
  // content is skipped, not kept.
  if (MoreElements(data, p, info) && OpenSequence(data, p, accuracy)) {
    while (MoreElements(data, p, accuracy)) {
      if (!SkipElement(data, p)) return false;
    }
    if (!CloseFrame(data, p, accuracy)) return false;
  }
  bool ordering = false;
  // Any ordering value read here is dropped.
  if (MoreElements(data, p, info)) ReadBoolean(data, p, ordering);
  if (MoreElements(data, p, info)) {
    const size_t start = p;
    BigInteger nonce;
    // The nonce is kept as the full INTEGER element, header included, from start to p, so it can
    // be compared byte for byte with the element a request sent.
    if (ReadBigInteger(data, p, nonce)) nonce_ = ByteBuffer(data.subspan(start, p - start));
  }
  // Anything after the nonce must be context-class tag 0 or 1 (tsa, extensions); any other element
  // fails the decode.
  while (MoreElements(data, p, info)) {
    DerHeader header;
    if (ReadHeader(data, p, header) < 0 || header.cls != kClassContext || header.tag > 1 ||
        !SkipElement(data, p)) {
      return false;
    }
  }
  if (!CloseFrame(data, p, info)) return false;
  // element_ spans from the caller's starting position to the end of the closed frame.
  element_ = ByteBuffer(data.subspan(pos, p - pos));
  pos = p;
  return true;
}

}  // namespace quillon::ackseal

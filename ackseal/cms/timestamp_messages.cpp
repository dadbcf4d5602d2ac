/*
 * Reads RFC 3161 requests and replies and writes requests. Each DecodeFields works on a copy of
 * pos and stores it back only when the outer SEQUENCE closes exactly. Required parts must come in
 * order. The results of the optional readers are not checked, so only the extensions and the final
 * close can refuse a request. A reply's token is parsed into a Ta_signatureTimeStampToken here, so
 * a reply with a malformed token is refused whole.
 */
#include "ackseal/cms/timestamp_messages.h"

#include "ackseal/asn1/der_reader.h"
#include "ackseal/x509/x509_certificate.h"

namespace quillon::ackseal {

bool TTimeStampReq::Decode(DerData data, size_t& pos) {
  if (!ElementFits(data, pos)) return false;
  return DecodeFresh(*this, data, pos, &TTimeStampReq::DecodeFields);
}

bool TTimeStampReq::DecodeFields(DerData data, size_t& pos) {
  size_t p = pos;
  ASN1Frame request, imprint;
  if (!OpenSequence(data, p, request) || !MoreElements(data, p, request) ||
      !ReadInteger(data, p, version) || !MoreElements(data, p, request) ||
      !OpenSequence(data, p, imprint) || !MoreElements(data, p, imprint) ||
      !(hash_algorithm = DecodeCertificateAlgorithm(data, p)) || !MoreElements(data, p, imprint) ||
      !ReadOctetString(data, p, hashed_message) || !CloseFrame(data, p, imprint)) {
    return false;
  }
  // reqPolicy is read only to step past it; its value is not kept.
  ObjectIdentifier policy;
  if (MoreElements(data, p, request)) ReadOid(data, p, policy);
  if (MoreElements(data, p, request)) {
    const size_t start = p;
    BigInteger value;
    // The nonce is kept as the whole INTEGER element, tag and length included, so Encode can write
    // it back unchanged.
    if (ReadBigInteger(data, p, value)) nonce = ByteBuffer(data.subspan(start, p - start));
  }
  if (MoreElements(data, p, request)) ReadBoolean(data, p, cert_req);
  if (MoreElements(data, p, request)) {
    ASN1Frame extensions;
    // Anything left after certReq must be the [0] extensions; their elements are skipped, not
    // kept, and any other tag refuses the request.
    if (!OpenContextTag(data, p, 0, extensions)) return false;
    while (MoreElements(data, p, extensions)) {
      if (!SkipElement(data, p)) return false;
    }
    if (!CloseFrame(data, p, extensions)) return false;
  }
  if (!CloseFrame(data, p, request)) return false;
  pos = p;
  return true;
}

ByteBuffer TTimeStampReq::Encode() const {
  if (!hash_algorithm) return {};
  const ByteBuffer algorithm = hash_algorithm->Encode();
  if (algorithm.empty()) return {};
  const ByteBuffer imprint = EncodeSequence({algorithm, EncodeOctetString(hashed_message)});
  // An empty DerData leaves out an absent nonce and a false certReq. certReq is DEFAULT FALSE, so
  // DER writes it only when true.
  return EncodeSequence({EncodeInteger(version), imprint, nonce ? nonce->span() : DerData(),
                         cert_req ? EncodeBoolean(true).span() : DerData()});
}

bool TTimeStampResp::Decode(DerData data, size_t& pos) {
  if (!ElementFits(data, pos)) return false;
  return DecodeFresh(*this, data, pos, &TTimeStampResp::DecodeFields);
}

bool TTimeStampResp::DecodeFields(DerData data, size_t& pos) {
  size_t p = pos;
  ASN1Frame response, status_info;
  if (!OpenSequence(data, p, response) || !MoreElements(data, p, response) ||
      !OpenSequence(data, p, status_info) || !MoreElements(data, p, status_info) ||
      !ReadInteger(data, p, status)) {
    return false;
  }
  // statusString, when the next element is a SEQUENCE; the reader leaves pos alone otherwise.
  ASN1Frame texts;
  if (MoreElements(data, p, status_info) && OpenSequence(data, p, texts)) {
    while (MoreElements(data, p, texts)) {
      std::string text;
      if (!ReadCharacterString(data, p, text)) return false;
      status_string.push_back(std::move(text));
    }
    if (!CloseFrame(data, p, texts)) return false;
  }
  // Once statusString is handled, any element left in PKIStatusInfo must be the failInfo BIT
  // STRING, or the reply is refused.
  if (MoreElements(data, p, status_info) &&
      !ReadBitString(data, p, fail_info, fail_info_unused_bits)) {
    return false;
  }
  if (!CloseFrame(data, p, status_info)) return false;
  if (MoreElements(data, p, response)) {
    ByteBuffer element;
    auto attribute = std::make_unique<Ta_signatureTimeStampToken>();
    if (!ReadElement(data, p, element) || !attribute->SetToken(element)) return false;
    token = std::move(attribute);
  }
  if (!CloseFrame(data, p, response)) return false;
  pos = p;
  return true;
}

}  // namespace quillon::ackseal

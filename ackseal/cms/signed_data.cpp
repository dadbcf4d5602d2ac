/*
 * Decodes and encodes the SignedData content held inside [0]. DecodeContent walks the fields in
 * order on a local cursor p and commits to pos only after the whole SEQUENCE closes. The optional
 * certificates and crls fields are recognised by their context tag, tried on a spare cursor q.
 * EncodeContent rebuilds every field from the members and returns empty when a digest algorithm,
 * the content type or a signer info cannot be written.
 */
#include "ackseal/cms/signed_data.h"

namespace quillon::ackseal {

bool TctSignedData::DecodeContent(DerData data, size_t& pos) {
  size_t p = pos;
  ASN1Frame signed_data, digests, encap, infos;
  if (!OpenSequence(data, p, signed_data) || !MoreElements(data, p, signed_data) ||
      !ReadInteger(data, p, version_) || !MoreElements(data, p, signed_data) ||
      !OpenSet(data, p, digests)) {
    return false;
  }
  while (MoreElements(data, p, digests)) {
    std::unique_ptr<TsmAlgorithm> algorithm = DecodeCertificateAlgorithm(data, p);
    if (!algorithm) return false;
    digest_algorithms_.push_back(std::move(algorithm));
  }
  if (!CloseFrame(data, p, digests)) return false;

  if (!MoreElements(data, p, signed_data) || !OpenSequence(data, p, encap) ||
      !MoreElements(data, p, encap)) {
    return false;
  }
  // The identifier bytes are kept so that an unregistered eContentType, stored as kUnknownOid, can
  // be written back unchanged.
  const size_t type_start = p;
  if (!oid_registry::ReadOidIndex(data, p, econtent_type_)) return false;
  econtent_type_encoding_ = ByteBuffer(data.subspan(type_start, p - type_start));
  // No further element inside encapContentInfo means a detached signature, and eContent is not set
  // here.
  if (MoreElements(data, p, encap)) {
    ASN1Frame explicit_content;
    ByteBuffer content;
    if (!OpenContextTag(data, p, 0, explicit_content) || !MoreElements(data, p, explicit_content) ||
        !ReadOctetString(data, p, content) || !CloseFrame(data, p, explicit_content)) {
      return false;
    }
    econtent_ = std::move(content);
  }
  if (!CloseFrame(data, p, encap) || !MoreElements(data, p, signed_data)) return false;

  ASN1Frame field;
  size_t q = p;
  // The tag is tried on a copy of the cursor, so an absent optional field leaves p at the next
  // element.
  if (OpenContextTag(data, q, 0, field)) {
    p = q;
    while (MoreElements(data, p, field)) {
      auto certificate = std::make_unique<TX509Certificate>();
      if (!certificate->Decode(data, p)) return false;
      certificates_.push_back(std::move(certificate));
    }
    if (!CloseFrame(data, p, field) || !MoreElements(data, p, signed_data)) return false;
  }
  q = p;
  if (OpenContextTag(data, q, 1, field)) {
    p = q;
    while (MoreElements(data, p, field)) {
      // The crls are skipped element by element and not kept, so Encode never writes them.
      if (!SkipElement(data, p)) return false;
    }
    if (!CloseFrame(data, p, field) || !MoreElements(data, p, signed_data)) return false;
  }

  if (!OpenSet(data, p, infos)) return false;
  while (MoreElements(data, p, infos)) {
    auto info = std::make_unique<TctsdSignerInfo>();
    if (!info->Decode(data, p)) return false;
    signer_infos_.push_back(std::move(info));
  }
  if (!CloseFrame(data, p, infos) || !CloseFrame(data, p, signed_data)) return false;
  pos = p;
  return true;
}

ByteBuffer TctSignedData::EncodeContent() const {
  ByteBuffer digests;
  for (const auto& algorithm : digest_algorithms_) {
    const ByteBuffer encoding = algorithm->Encode();
    // One algorithm that cannot be written makes the whole content empty, and
    // TCmsContentType::Encode then returns empty as well.
    if (encoding.empty()) return {};
    digests.Append(encoding);
  }
  const ByteBuffer type = econtent_type_ == kUnknownOid ? econtent_type_encoding_
                                                        : oid_registry::Encoding(econtent_type_);
  if (type.empty()) return {};
  const ByteBuffer encap =
      econtent_ ? EncodeSequence({type, EncodeExplicit(0, EncodeOctetString(*econtent_))})
                : EncodeSequence({type});

  ByteBuffer certificates;
  if (!certificates_.empty()) {
    // The certificates go into one constructed [0] element (0xA0), in list order.
    certificates = WriteTLV(0xA0, EncodeListContent(certificates_));
  }
  ByteBuffer infos;
  for (const auto& info : signer_infos_) {
    const ByteBuffer encoding = info->Encode();
    if (encoding.empty()) return {};
    infos.Append(encoding);
  }
  return EncodeSequence({EncodeInteger(version_ == 0 ? 3 : version_), WriteTLV(kSetByte, digests),
                         encap, certificates, WriteTLV(kSetByte, infos)});
}

}  // namespace quillon::ackseal

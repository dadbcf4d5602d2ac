/*
 * Reads and writes a ContentInfo for the content-type classes. DecodeContentInfo peeks at the
 * contentType, asks the registry for an object of that class, and then lets that object's Decode
 * reread the whole element through DecodeTypedValue.
 */
#include "ackseal/cms/content_info.h"

#include "ackseal/asn1/der_reader.h"

#include "typed_value.h"

namespace quillon::ackseal {

bool TCmsContentType::Decode(DerData data, size_t& pos) {
  return DecodeTypedValue(data, pos, Oid(), kExplicitZeroWrapper,
                          [this](DerData d, size_t& p) { return DecodeContent(d, p); });
}

ByteBuffer TCmsContentType::Encode() const {
  const ByteBuffer type = OidEncoding();
  const ByteBuffer content = EncodeContent();
  // An empty part leaves nothing sound to write, so the whole ContentInfo comes back empty rather
  // than half-built.
  if (type.empty() || content.empty()) return {};
  return EncodeSequence({type, EncodeExplicit(0, content)});
}

std::unique_ptr<TCmsContentType> DecodeContentInfo(DerData data, size_t& pos) {
  if (!ElementFits(data, pos)) return nullptr;
  size_t p = pos;
  ASN1Frame info;
  uint16_t type = kUnknownOid;
  if (!OpenSequence(data, p, info) || !MoreElements(data, p, info) ||
      !oid_registry::ReadOidIndex(data, p, type) || type == kUnknownOid) {
    return nullptr;
  }
  std::unique_ptr<TsmIdentifiedObject> object = oid_registry::Create(type);
  auto* content = dynamic_cast<TCmsContentType*>(object.get());
  if (content == nullptr) return nullptr;
  // Rewinds to pos because Decode reads from the SEQUENCE header, not from the content.
  p = pos;
  if (!content->Decode(data, p)) return nullptr;
  object.release();
  pos = p;
  return std::unique_ptr<TCmsContentType>(content);
}

}  // namespace quillon::ackseal

/*
 * Reads and writes CMS attributes, keeping an attribute's raw bytes when no registered class can
 * read it. DecodeAttribute peeks the type, asks the registry for that type's class and tries it on
 * a scratch position. On any failure it turns to TCmsUnknownAttribute, which checks the Attribute
 * shape and then stores the whole element. Positions advance only after a decode succeeds.
 */
#include "ackseal/cms/cms_attribute.h"

#include <chrono>

#include "ackseal/asn1/der_reader.h"

#include "typed_value.h"

namespace quillon::ackseal {

bool TCmsAttribute::Decode(DerData data, size_t& pos) {
  return DecodeTypedValue(data, pos, Oid(), kSetWrapper,
                          [this](DerData d, size_t& p) { return DecodeValue(d, p); });
}

ByteBuffer TCmsAttribute::Encode() const {
  const ByteBuffer type = OidEncoding();
  // An index with no identifier, such as kUnknownOid, has an empty encoding, and then nothing is
  // written rather than an Attribute without a type.
  if (type.empty()) return {};
  const ByteBuffer value = EncodeValue();
  return EncodeSequence({type, WriteTLV(kSetByte, value)});
}

bool TCmsUnknownAttribute::Decode(DerData data, size_t& pos) {
  uint16_t index = kUnknownOid;
  if (!ElementFits(data, pos) || !oid_registry::PeekSequenceOid(data, pos, index)) return false;
  // The element must be an Attribute: the identifier, then a SET of values.
  size_t p = pos;
  // The shape is checked on a copy of the position: each value is only skipped, and the frames
  // close inner first.
  ASN1Frame attribute, values;
  uint16_t type = kUnknownOid;
  if (!OpenSequence(data, p, attribute) || !MoreElements(data, p, attribute) ||
      !oid_registry::ReadOidIndex(data, p, type) || !MoreElements(data, p, attribute) ||
      !OpenSet(data, p, values)) {
    return false;
  }
  while (MoreElements(data, p, values)) {
    if (!SkipElement(data, p)) return false;
  }
  if (!CloseFrame(data, p, values) || !CloseFrame(data, p, attribute)) return false;
  // The element is then read again from its start to keep its bytes; index_ and pos change only
  // after both passes succeed.
  p = pos;
  if (!ReadElement(data, p, element_)) return false;
  index_ = index;
  pos = p;
  return true;
}

std::unique_ptr<TsmIdentifiedObject> TCmsUnknownAttribute::Clone() const {
  auto copy = std::make_unique<TCmsUnknownAttribute>();
  size_t pos = 0;
  // An object never decoded holds no bytes and gives null, as does a copy whose decode stops short
  // of the end.
  if (element_.empty() || !copy->Decode(element_, pos) || pos != element_.size()) return nullptr;
  return copy;
}

bool Ta_contentType::DecodeValue(DerData data, size_t& pos) {
  return oid_registry::ReadOidIndex(data, pos, content_type_);
}

int64_t CurrentUnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void Ta_signingTime::SetMoment(int64_t unix_seconds) {
  time_ = TimeOf(unix_seconds);
}

std::unique_ptr<TCmsAttribute> DecodeAttribute(DerData data, size_t& pos) {
  uint16_t index = kUnknownOid;
  if (!oid_registry::PeekSequenceOid(data, pos, index)) return nullptr;
  std::unique_ptr<TsmIdentifiedObject> object = oid_registry::Create(index);
  // A class that is not an attribute fails this cast and goes on to the fallback below.
  if (auto* attribute = dynamic_cast<TCmsAttribute*>(object.get())) {
    size_t p = pos;
    if (attribute->Decode(data, p)) {
      // Ownership moves from object to the returned pointer, and release keeps the object from
      // being freed twice.
      object.release();
      pos = p;
      return std::unique_ptr<TCmsAttribute>(attribute);
    }
  }
  auto unknown = std::make_unique<TCmsUnknownAttribute>();
  size_t p = pos;
  if (!unknown->Decode(data, p)) return nullptr;
  pos = p;
  return unknown;
}

bool DecodeAttributes(DerData data, size_t& pos, ASN1Frame& frame, CmsAttributes& attributes) {
  while (MoreElements(data, pos, frame)) {
    std::unique_ptr<TCmsAttribute> attribute = DecodeAttribute(data, pos);
    // The first unreadable attribute stops the loop; attributes already read stay in the list.
    if (!attribute) return false;
    attributes.push_back(std::move(attribute));
  }
  return CloseFrame(data, pos, frame);
}

size_t CountAttributes(const CmsAttributes& attributes, uint16_t type) {
  size_t count = 0;
  // The comparison adds 1 for each match and 0 otherwise.
  for (const auto& attribute : attributes) count += attribute->Oid() == type;
  return count;
}

}  // namespace quillon::ackseal

/*
 * Reads and writes X.509 names. DecodeNameAttribute peeks at an attribute's type, makes the
 * registered class for it (or Tna_Unknown), and lets that object decode the whole
 * AttributeTypeAndValue. TX509RDName gathers such attributes from a SET, and TX509RDNSequence
 * gathers RDNs from a SEQUENCE. String values keep their raw identifier octet and content, so
 * Encode writes them back as they were read. Most readers advance a local copy of pos and store it
 * only on success. Clones are made by encoding and then decoding again.
 */
#include "ackseal/x509/x509_name.h"

#include "ackseal/asn1/der_writer.h"

namespace quillon::ackseal {

namespace {

// The element at pos lies inside the data with the length it declares (a value cut short by the
// end of the data would otherwise be kept shortened and written back as if it were whole).
bool DeclaredLengthFits(DerData data, size_t pos, const DerHeader& header, int header_size) {
  // Subtracting from data.size() instead of adding to the length keeps the sum from overflowing.
  // For example, with a 10-byte buffer, pos 2 and a 2-octet header, a length of 6 fits and 7 does
  // not.
  return header.length < 0 ||
         static_cast<size_t>(header.length) <= data.size() - pos - static_cast<size_t>(header_size);
}

}  // namespace

bool TX509NameAttribute::Decode(DerData data, size_t& pos) {
  size_t p = pos;
  ASN1Frame frame;
  // The type is read before the value. CloseFrame fails if anything follows the value, so the
  // attribute must hold exactly those two elements.
  if (!OpenSequence(data, p, frame) || !MoreElements(data, p, frame) || !DecodeType(data, p) ||
      !MoreElements(data, p, frame) || !DecodeValue(data, p) || !CloseFrame(data, p, frame)) {
    return false;
  }
  pos = p;
  return true;
}

ByteBuffer TX509NameAttribute::Encode() const {
  const ByteBuffer type = TypeEncoding();
  // A type that cannot be encoded makes the whole attribute encode as empty, not as a SEQUENCE
  // with the type left out.
  if (type.empty()) return {};
  return EncodeSequence({type, EncodeValue()});
}

bool TX509NameAttribute::DecodeType(DerData data, size_t& pos) {
  uint16_t index = kUnknownOid;
  size_t p = pos;
  // Fails when the OID maps to a different registry index, so a class refuses an attribute of
  // another type. pos is then left where it was.
  if (!oid_registry::ReadOidIndex(data, p, index) || index != Oid()) return false;
  pos = p;
  return true;
}

void TX509NameAttributeString::SetValue(uint8_t tag, std::string_view text) {
  tag_ = tag;
  constructed_ = false;
  // The value is marked primitive, so EncodeValue wraps the text in a TLV under the given tag.
  value_ = ByteBuffer::FromText(text);
}

bool TX509NameAttributeString::DecodeValue(DerData data, size_t& pos) {
  DerHeader header;
  const int header_size = ReadHeader(data, pos, header);
  if (header_size < 0) {
    // A header that cannot be read moves pos to the end of the data.
    pos = data.size();
    return false;
  }
  // Tag numbers from 31 on take more than one identifier octet, which the writer cannot repeat.
  if (header.tag >= 31 || !DeclaredLengthFits(data, pos, header, header_size)) return false;
  // This is the raw first octet, with its class and constructed bits, so re-encoding repeats it
  // exactly (0x0C for a UTF8String).
  const uint8_t identifier = data[pos];
  if (header.constructed) {
    size_t p = pos;
    ByteBuffer element;
    if (!ReadElement(data, p, element)) {
      pos = p;
      return false;
    }
    // A constructed value is kept as the whole element, header included, and EncodeValue returns
    // it unchanged.
    value_ = std::move(element);
    pos = p;
  } else {
    const size_t start = pos + static_cast<size_t>(header_size);
    // A primitive value keeps only its content octets, and pos moves past them.
    value_ = ByteBuffer(data.subspan(start, static_cast<size_t>(header.length)));
    pos = start + static_cast<size_t>(header.length);
  }
  tag_ = identifier;
  constructed_ = header.constructed;
  return true;
}

ByteBuffer TX509NameAttributeString::EncodeValue() const {
  return constructed_ ? value_ : WriteTLV(tag_, value_);
}

ByteBuffer Tna_Unknown::TypeEncoding() const {
  // An OID that cannot be encoded gives an empty buffer, which makes Encode return empty.
  return EncodeOid(type_).value_or(ByteBuffer());
}

std::unique_ptr<TsmIdentifiedObject> Tna_Unknown::Clone() const {
  const ByteBuffer encoding = Encode();
  auto copy = std::make_unique<Tna_Unknown>();
  size_t pos = 0;
  // The result is null if the encoding is empty, does not decode again, or leaves bytes over.
  if (encoding.empty() || !copy->Decode(encoding, pos) || pos != encoding.size()) return nullptr;
  return copy;
}

bool Tna_Unknown::DecodeType(DerData data, size_t& pos) {
  // Any OID is accepted, so this class takes every type.
  return ReadOid(data, pos, type_);
}

std::unique_ptr<TX509NameAttribute> DecodeNameAttribute(DerData data, size_t& pos) {
  uint16_t index = kUnknownOid;
  // Reads the type without consuming it. kUnknownOid means the type is not registered.
  if (!oid_registry::PeekSequenceOid(data, pos, index)) return nullptr;
  std::unique_ptr<TX509NameAttribute> attribute;
  if (index == kUnknownOid) {
    attribute = std::make_unique<Tna_Unknown>();
  } else {
    std::unique_ptr<TsmIdentifiedObject> object = oid_registry::Create(index);
    // A registered class that is not a name attribute fails the attribute, before ownership is
    // moved across.
    if (dynamic_cast<TX509NameAttribute*>(object.get()) == nullptr) return nullptr;
    attribute.reset(static_cast<TX509NameAttribute*>(object.release()));
  }
  if (!attribute->Decode(data, pos)) return nullptr;
  return attribute;
}

bool TX509RDName::Decode(DerData data, size_t& pos) {
  return DecodeFresh(*this, data, pos, &TX509RDName::DecodeFields);
}

bool TX509RDName::DecodeFields(DerData data, size_t& pos) {
  size_t p = pos;
  ASN1Frame frame;
  if (!OpenSet(data, p, frame)) return false;
  while (MoreElements(data, p, frame)) {
    std::unique_ptr<TX509NameAttribute> attribute = DecodeNameAttribute(data, p);
    // One bad attribute fails the whole RDN. An empty SET decodes to no attributes.
    if (!attribute) return false;
    attributes_.push_back(std::move(attribute));
  }
  if (!CloseFrame(data, p, frame)) return false;
  pos = p;
  return true;
}

bool TX509RDNSequence::Decode(DerData data, size_t& pos) {
  return DecodeFresh(*this, data, pos, &TX509RDNSequence::DecodeFields);
}

bool TX509RDNSequence::DecodeFields(DerData data, size_t& pos) {
  size_t p = pos;
  ASN1Frame frame;
  if (!OpenSequence(data, p, frame)) return false;
  while (MoreElements(data, p, frame)) {
    auto name = std::make_unique<TX509RDName>();
    // One bad RDN fails the whole name.
    if (!name->Decode(data, p)) return false;
    names_.push_back(std::move(name));
  }
  if (!CloseFrame(data, p, frame)) return false;
  pos = p;
  return true;
}

std::unique_ptr<TX509RDNSequence> TX509RDNSequence::Clone() const {
  const ByteBuffer encoding = Encode();
  auto copy = std::make_unique<TX509RDNSequence>();
  size_t pos = 0;
  if (!copy->Decode(encoding, pos) || pos != encoding.size()) return nullptr;
  return copy;
}

}  // namespace quillon::ackseal

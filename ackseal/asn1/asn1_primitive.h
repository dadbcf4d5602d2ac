#pragma once
// The base classes of every ASN.1 object of the plug-in.
//
// TASN1Primitive: decodes one encoding at a position and writes its complete DER encoding.
// TsmIdentifiedObject: an object bound to a registry entry (algorithms, attributes, content types,
// extensions, name attributes...); its class is found through the registry, so Clone makes an
// object of the class registered for the same identifier.

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include "ackseal/asn1/byte_buffer.h"
#include "ackseal/asn1/der_reader.h"
#include "ackseal/asn1/der_writer.h"
#include "ackseal/asn1/oid_registry.h"

namespace quillon::ackseal {

class TASN1Primitive {
 public:
  TASN1Primitive() = default;
  TASN1Primitive(const TASN1Primitive&) = delete;
  TASN1Primitive& operator=(const TASN1Primitive&) = delete;
  virtual ~TASN1Primitive() = default;

  // Reads one encoding starting at pos. On success pos is past it and what was read replaces
  // what the object held (a second decode does not add to the first). On failure nothing of what
  // was read is kept: the object is as it was (unless its class says otherwise) and pos is
  // unspecified (at most the data size).
  virtual bool Decode(DerData data, size_t& pos) = 0;
  // The complete DER encoding; empty when the object has nothing it can write.
  virtual ByteBuffer Encode() const = 0;

 protected:
  // For DecodeFresh: a decoded object is moved in as a whole.
  TASN1Primitive(TASN1Primitive&&) = default;
  TASN1Primitive& operator=(TASN1Primitive&&) = default;
};

// Decodes into a fresh object of the target's class with read(fresh, data, pos) and moves it into
// target only when that succeeds, so that a failure leaves target and pos as they were and a
// repeated decode never adds to what an earlier one read.
template <class T, class Read>
bool DecodeFresh(T& target, DerData data, size_t& pos, Read read) {
  T fresh;
  size_t p = pos;
  if (!std::invoke(read, fresh, data, p)) return false;
  target = std::move(fresh);
  pos = p;
  return true;
}

// The Decode of a class whose reading is done by its base class's Decode through virtual steps
// (DecodeValue, DecodeContent...): the base reads into a fresh object of the class.
template <class Derived, class Base>
class TDecodedFresh : public Base {
 public:
  using Base::Base;
  bool Decode(DerData data, size_t& pos) override {
    return DecodeFresh(
        static_cast<Derived&>(*this), data, pos,
        [](Derived& fresh, DerData d, size_t& p) { return fresh.Base::Decode(d, p); });
  }
};

class TsmPrimitive : public TASN1Primitive {};

class TsmIdentifiedObject : public TsmPrimitive {
 public:
  // The registry index of the object's identifier; kUnknownOid when it has none.
  virtual uint16_t Oid() const = 0;
  // The DER OBJECT IDENTIFIER of Oid(); empty for kUnknownOid.
  virtual ByteBuffer OidEncoding() const;
  // A new object of the class registered for Oid(), made by decoding this object's encoding;
  // null when that decoding fails or leaves bytes over.
  virtual std::unique_ptr<TsmIdentifiedObject> Clone() const;
};

// The class of registered identifiers that have no implementation: it decodes nothing.
class TsmIdentifiedObjectUnimplemented : public TsmIdentifiedObject {
 public:
  bool Decode(DerData, size_t&) override { return false; }
  ByteBuffer Encode() const override { return {}; }
  uint16_t Oid() const override { return kUnknownOid; }
};

// The encodings of a list of objects (pointers or smart pointers) concatenated in list order, as
// the content of a SEQUENCE / SET (not sorted).
template <class Range>
ByteBuffer EncodeListContent(const Range& objects) {
  ByteBuffer content;
  for (const auto& object : objects) content.Append(object->Encode());
  return content;
}
template <class Range>
ByteBuffer EncodeSequenceOf(const Range& objects) {
  return WriteTLV(kSequenceByte, EncodeListContent(objects));
}
template <class Range>
ByteBuffer EncodeSetOf(const Range& objects) {
  return WriteTLV(kSetByte, EncodeListContent(objects));
}

}  // namespace quillon::ackseal

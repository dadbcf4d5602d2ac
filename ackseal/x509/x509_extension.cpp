/*
 * Reads certificate extensions. ReadExtensionParts splits an Extension into its identifier,
 * critical flag and OCTET STRING value, and each extension class checks or reads that value in
 * DecodeValue. The x509_extension_shape functions only check that a value has a given ASN.1 shape.
 * They are built from small readers, each advancing pos over one element, and composed by
 * SequenceOf, OidAndAt and ContextFields; Whole wraps each of them so the value must be exactly
 * one element. DecodeExtension and TX509CertificateExtension::Decode choose or check the class by
 * identifier, and Encode writes the parts back.
 */
#include "ackseal/x509/x509_extension.h"

#include "ackseal/asn1/der_time.h"
#include "ackseal/asn1/der_writer.h"

namespace quillon::ackseal {

namespace {

// The value is exactly one element that read() accepts, and that element lies inside the value
// with the length it declares (the reader would otherwise shorten it silently).
template <class Read>
bool Whole(DerData value, Read read) {
  DerHeader header;
  const int header_size = ReadHeader(value, 0, header);
  if (header_size < 0) return false;
  // The declared length is compared with the bytes after the header. For example, a 2-byte header
  // declaring 10 bytes in a 9-byte value leaves 7 and fails. A negative length is not checked
  // here.
  if (header.length >= 0 &&
      static_cast<size_t>(header.length) > value.size() - static_cast<size_t>(header_size)) {
    return false;
  }
  size_t pos = 0;
  // pos == value.size() rejects any bytes after the element.
  return read(value, pos) && pos == value.size();
}

// SEQUENCE OF element, with at least one element when non_empty.
template <class Element>
bool SequenceOf(DerData data, size_t& pos, Element element, bool non_empty) {
  // Works on p, so pos moves only on success. The count matters only for non_empty; an empty
  // SEQUENCE passes unless non_empty is set.
  size_t p = pos;
  ASN1Frame frame;
  if (!OpenSequence(data, p, frame)) return false;
  size_t count = 0;
  while (MoreElements(data, p, frame)) {
    if (!element(data, p)) return false;
    ++count;
  }
  if (!CloseFrame(data, p, frame) || (non_empty && count == 0)) return false;
  pos = p;
  return true;
}

// A SEQUENCE of context-tagged elements with strictly rising tag numbers up to max_tag, each
// optional.
bool ContextFields(DerData data, size_t& pos, uint32_t max_tag) {
  // Only each element's class, tag range and order are checked, and its contents are skipped. last
  // starts at -1 so that [0] may come first. For max_tag 2, [0] then [2] passes, while [1] then
  // [0], a repeated [1], or [3] fails.
  size_t p = pos;
  ASN1Frame frame;
  if (!OpenSequence(data, p, frame)) return false;
  int64_t last = -1;
  while (MoreElements(data, p, frame)) {
    DerHeader header;
    if (ReadHeader(data, p, header) < 0 || header.cls != kClassContext || header.tag > max_tag ||
        static_cast<int64_t>(header.tag) <= last || !SkipElement(data, p)) {
      return false;
    }
    last = header.tag;
  }
  if (!CloseFrame(data, p, frame)) return false;
  pos = p;
  return true;
}

bool AnyElementAt(DerData data, size_t& pos) {
  // Accepts any single element, whatever its class or tag.
  return SkipElement(data, pos);
}

bool OidAt(DerData data, size_t& pos) {
  // The identifier is read only to check it and is then discarded.
  ObjectIdentifier oid;
  return ReadOid(data, pos, oid);
}

// GeneralName ::= CHOICE { otherName [0] ... registeredID [8] }
bool GeneralNameAt(DerData data, size_t& pos) {
  DerHeader header;
  // Only the context class and a tag from 0 to 8 are checked; the form and contents are skipped.
  if (ReadHeader(data, pos, header) < 0 || header.cls != kClassContext || header.tag > 8) {
    return false;
  }
  return SkipElement(data, pos);
}

bool GeneralNamesAt(DerData data, size_t& pos) {
  return SequenceOf(data, pos, GeneralNameAt, true);
}

// SEQUENCE { OBJECT IDENTIFIER, then what second() accepts (or nothing when optional) }
template <class Second>
bool OidAndAt(DerData data, size_t& pos, Second second, bool optional) {
  // With optional set, an OID alone passes. Any element after the second one fails CloseFrame.
  size_t p = pos;
  ASN1Frame frame;
  if (!OpenSequence(data, p, frame) || !MoreElements(data, p, frame) || !OidAt(data, p)) {
    return false;
  }
  if (MoreElements(data, p, frame)) {
    if (!second(data, p)) return false;
  } else if (!optional) {
    return false;
  }
  if (!CloseFrame(data, p, frame)) return false;
  pos = p;
  return true;
}

bool SetAt(DerData data, size_t& pos) {
  DerHeader header;
  // Only a universal constructed SET is accepted, and its members are skipped unread.
  if (ReadHeader(data, pos, header) < 0 || header.cls != kClassUniversal || !header.constructed ||
      header.tag != kTagSet) {
    return false;
  }
  return SkipElement(data, pos);
}

bool SequenceAt(DerData data, size_t& pos) {
  DerHeader header;
  if (ReadHeader(data, pos, header) < 0 || header.cls != kClassUniversal || !header.constructed ||
      header.tag != kTagSequence) {
    return false;
  }
  return SkipElement(data, pos);
}

bool UniversalString(DerData value, uint32_t tag) {
  // The content goes into a throwaway buffer. Only the tag and Whole's length rule are checked,
  // not the characters.
  return Whole(value, [tag](DerData d, size_t& p) {
    ByteBuffer content;
    return ReadPrimitive(d, p, kClassUniversal, tag, content);
  });
}

}  // namespace

namespace x509_extension_shape {

bool Ia5String(DerData value) {
  return UniversalString(value, kTagIa5String);
}
bool BmpString(DerData value) {
  return UniversalString(value, kTagBmpString);
}
bool Integer(DerData value) {
  return Whole(value, [](DerData d, size_t& p) {
    BigInteger n;
    return ReadBigInteger(d, p, n);
  });
}
bool Enumerated(DerData value) {
  return Whole(value, [](DerData d, size_t& p) {
    int32_t n = 0;
    return ReadEnumerated(d, p, n);
  });
}
bool Oid(DerData value) {
  return Whole(value, OidAt);
}
bool BitString(DerData value) {
  return Whole(value, [](DerData d, size_t& p) {
    ByteBuffer bits;
    uint8_t unused = 0;
    return ReadBitString(d, p, bits, unused);
  });
}
bool GeneralizedTime(DerData value) {
  return Whole(value, [](DerData d, size_t& p) {
    Asn1Time time;
    // UTCTime is read but rejected; only GeneralizedTime passes.
    return ReadTime(d, p, time) && time.tag == kTagGeneralizedTime;
  });
}
bool AnyElement(DerData value) {
  return Whole(value, AnyElementAt);
}
bool AnySequence(DerData value) {
  // Only the outer tag is checked; the contents of the SEQUENCE are not.
  return Whole(value, SequenceAt);
}
bool GeneralNames(DerData value) {
  return Whole(value, GeneralNamesAt);
}
// SEQUENCE SIZE (1..MAX) OF AccessDescription { accessMethod OID, accessLocation GeneralName }
bool AccessDescriptions(DerData value) {
  return Whole(value, [](DerData d, size_t& p) {
    return SequenceOf(
        d, p, [](DerData e, size_t& q) { return OidAndAt(e, q, GeneralNameAt, false); }, true);
  });
}
// SEQUENCE OF QCStatement { statementId OID, statementInfo ANY OPTIONAL }
bool QcStatements(DerData value) {
  return Whole(value, [](DerData d, size_t& p) {
    return SequenceOf(
        d, p, [](DerData e, size_t& q) { return OidAndAt(e, q, AnyElementAt, true); }, false);
  });
}
// SEQUENCE SIZE (1..MAX) OF Attribute { type OID, values SET OF ANY }
bool Attributes(DerData value) {
  return Whole(value, [](DerData d, size_t& p) {
    return SequenceOf(
        d, p, [](DerData e, size_t& q) { return OidAndAt(e, q, SetAt, false); }, true);
  });
}
// SEQUENCE { notBefore [0] GeneralizedTime OPTIONAL, notAfter [1] GeneralizedTime OPTIONAL }
bool KeyUsagePeriod(DerData value) {
  return Whole(value, [](DerData d, size_t& p) { return ContextFields(d, p, 1); });
}
// SEQUENCE { distributionPoint [0], onlyContainsUserCerts [1], onlyContainsCACerts [2],
//            onlySomeReasons [3], indirectCRL [4], onlyContainsAttributeCerts [5] } all optional
bool IssuingDistributionPoint(DerData value) {
  return Whole(value, [](DerData d, size_t& p) { return ContextFields(d, p, 5); });
}
// SEQUENCE { permittedSubtrees [0] OPTIONAL, excludedSubtrees [1] OPTIONAL }
bool NameConstraints(DerData value) {
  return Whole(value, [](DerData d, size_t& p) { return ContextFields(d, p, 1); });
}
// SEQUENCE SIZE (1..MAX) OF DistributionPoint { distributionPoint [0], reasons [1],
//                                               cRLIssuer [2] } all optional
bool DistributionPoints(DerData value) {
  return Whole(value, [](DerData d, size_t& p) {
    return SequenceOf(
        d, p, [](DerData e, size_t& q) { return ContextFields(e, q, 2); }, true);
  });
}
// SEQUENCE SIZE (1..MAX) OF PolicyInformation { policyIdentifier OID,
//   policyQualifiers SEQUENCE SIZE (1..MAX) OF PolicyQualifierInfo OPTIONAL }
// PolicyQualifierInfo ::= SEQUENCE { policyQualifierId OID, qualifier ANY }
bool CertificatePolicies(DerData value) {
  // Built from the inside out: qualifier checks one PolicyQualifierInfo and qualifiers a non-empty
  // list of them. OidAndAt makes that list optional after each policyIdentifier.
  const auto qualifier = [](DerData e, size_t& q) { return OidAndAt(e, q, AnyElementAt, false); };
  const auto qualifiers = [qualifier](DerData e, size_t& q) {
    return SequenceOf(e, q, qualifier, true);
  };
  return Whole(value, [qualifiers](DerData d, size_t& p) {
    return SequenceOf(
        d, p, [qualifiers](DerData e, size_t& q) { return OidAndAt(e, q, qualifiers, true); },
        true);
  });
}
// SEQUENCE SIZE (1..MAX) OF SEQUENCE { issuerDomainPolicy OID, subjectDomainPolicy OID }
bool PolicyMappings(DerData value) {
  return Whole(value, [](DerData d, size_t& p) {
    return SequenceOf(
        d, p, [](DerData e, size_t& q) { return OidAndAt(e, q, OidAt, false); }, true);
  });
}
// SEQUENCE { requireExplicitPolicy [0] INTEGER OPTIONAL, inhibitPolicyMapping [1] OPTIONAL }
bool PolicyConstraints(DerData value) {
  return Whole(value, [](DerData d, size_t& p) { return ContextFields(d, p, 1); });
}
// SEQUENCE { keyIdentifier [0], certIssuer [1], certSerialNumber [2] } all optional
bool ObsoleteAuthorityKeyIdentifier(DerData value) {
  return Whole(value, [](DerData d, size_t& p) { return ContextFields(d, p, 2); });
}
// SEQUENCE { financialInfoAvailable BOOLEAN, meetsCriteria BOOLEAN }
bool FinancialCriteria(DerData value) {
  return Whole(value, [](DerData d, size_t& p) {
    size_t q = p;
    ASN1Frame frame;
    bool a = false, b = false;
    // Exactly two BOOLEANs are required; CloseFrame fails when a third element follows.
    if (!OpenSequence(d, q, frame) || !ReadBoolean(d, q, a) || !ReadBoolean(d, q, b) ||
        !CloseFrame(d, q, frame)) {
      return false;
    }
    p = q;
    return true;
  });
}

}  // namespace x509_extension_shape

bool ReadExtensionParts(DerData data, size_t& pos, X509ExtensionParts& parts) {
  size_t p = pos;
  ASN1Frame frame;
  X509ExtensionParts read;
  if (!OpenSequence(data, p, frame) || !MoreElements(data, p, frame) ||
      !ReadOid(data, p, read.id) || !MoreElements(data, p, frame)) {
    pos = p;
    return false;
  }
  // critical_written records whether a BOOLEAN was present. When it is absent, the same element is
  // read as the value next, and Encode can later tell an explicit FALSE from an omitted one.
  read.critical_written = ReadBoolean(data, p, read.critical);
  if (!MoreElements(data, p, frame) || !ReadOctetString(data, p, read.value) ||
      !CloseFrame(data, p, frame)) {
    pos = p;
    return false;
  }
  // parts is assigned only on success, so a failed read leaves the caller's parts untouched.
  parts = std::move(read);
  pos = p;
  return true;
}

bool TX509CertificateExtension::SetParts(const X509ExtensionParts& parts) {
  // The parts are stored before DecodeValue runs, so the object still holds the raw value and flag
  // when it returns false.
  critical_ = parts.critical;
  critical_written_ = parts.critical_written;
  value_ = parts.value;
  return DecodeValue(value_);
}

bool TX509CertificateExtension::Decode(DerData data, size_t& pos) {
  size_t p = pos;
  X509ExtensionParts parts;
  if (!ReadExtensionParts(data, p, parts)) {
    pos = p;
    return false;
  }
  // TakeId must accept the identifier: a registered class accepts only its own, while an Unknown
  // accepts any and keeps it. On either refusal pos is not moved.
  if (!TakeId(parts.id) || !SetParts(parts)) return false;
  pos = p;
  return true;
}

ByteBuffer TX509CertificateExtension::Encode() const {
  const ByteBuffer id = IdEncoding();
  if (id.empty()) return {};
  ByteBuffer critical;
  // The BOOLEAN is written when TRUE or when it was present in the input, so an explicit FALSE
  // read in is written back. Otherwise critical stays empty.
  if (critical_ || critical_written_) critical = EncodeBoolean(critical_);
  return EncodeSequence({id, critical, EncodeOctetString(value_)});
}

bool TX509CertificateExtension::TakeId(const ObjectIdentifier& id) {
  // Compares registry indexes, so an identifier unknown to the registry never matches a registered
  // class.
  return oid_registry::Lookup(id) == Oid();
}

bool TX509CertificateExtensionUnknown::TakeId(const ObjectIdentifier& id) {
  id_ = id;
  return true;
}

std::unique_ptr<TsmIdentifiedObject> TX509CertificateExtensionUnknown::Clone() const {
  const ByteBuffer encoding = Encode();
  auto copy = std::make_unique<TX509CertificateExtensionUnknown>();
  size_t pos = 0;
  // The copy must decode the whole encoding, so trailing bytes or an empty encoding give null.
  if (encoding.empty() || !copy->Decode(encoding, pos) || pos != encoding.size()) return nullptr;
  return copy;
}

ByteBuffer TX509CertificateExtensionUnknown::IdEncoding() const {
  // An identifier that EncodeOid cannot encode gives an empty buffer, and Encode then returns
  // empty.
  return EncodeOid(id_).value_or(ByteBuffer());
}

std::unique_ptr<TX509CertificateExtension> DecodeExtension(DerData data, size_t& pos) {
  size_t p = pos;
  X509ExtensionParts parts;
  if (!ReadExtensionParts(data, p, parts)) {
    pos = p;
    return nullptr;
  }
  std::unique_ptr<TsmIdentifiedObject> object =
      oid_registry::Create(oid_registry::Lookup(parts.id));
  std::unique_ptr<TX509CertificateExtension> extension;
  if (dynamic_cast<TX509CertificateExtension*>(object.get()) != nullptr) {
    extension.reset(static_cast<TX509CertificateExtension*>(object.release()));
  } else {
    auto unknown = std::make_unique<TX509CertificateExtensionUnknown>();
    unknown->SetId(parts.id);
    extension = std::move(unknown);
  }
  // Unlike DecodeExtensions, a value that its class refuses makes this return null, and pos is not
  // moved.
  if (!extension->SetParts(parts)) return nullptr;
  pos = p;
  return extension;
}

// ---- Extensions whose fields are read out ----

bool TceKeyUsage::Bit(int bit) const {
  // Bits count from the most significant bit of the first byte: bit 0 is 0x80 of bits_[0], and bit
  // 9 is 9/8 = 1, 0x80 >> 1 = 0x40 of bits_[1]. A negative bit or one past the bytes read gives
  // false.
  if (bit < 0 || static_cast<size_t>(bit / 8) >= bits_.size()) return false;
  return (bits_[static_cast<size_t>(bit / 8)] & (0x80 >> (bit % 8))) != 0;
}

bool TceKeyUsage::DecodeValue(DerData value) {
  // The unused-bits count is read but not kept.
  return Whole(value, [this](DerData d, size_t& p) {
    uint8_t unused = 0;
    return ReadBitString(d, p, bits_, unused);
  });
}

bool TceBasicConstraints::DecodeValue(DerData value) {
  // Both fields are cleared first, so they start from defaults whatever the value holds. Both
  // elements are optional, and a negative pathLenConstraint fails.
  ca_ = false;
  path_length_.reset();
  return Whole(value, [this](DerData d, size_t& p) {
    size_t q = p;
    ASN1Frame frame;
    if (!OpenSequence(d, q, frame)) return false;
    if (MoreElements(d, q, frame)) ReadBoolean(d, q, ca_);
    if (MoreElements(d, q, frame)) {
      int32_t length = 0;
      if (!ReadInteger(d, q, length) || length < 0) return false;
      path_length_ = length;
    }
    if (!CloseFrame(d, q, frame)) return false;
    p = q;
    return true;
  });
}

bool TceSubjectKeyIdentifier::DecodeValue(DerData value) {
  return Whole(value, [this](DerData d, size_t& p) { return ReadOctetString(d, p, key_id_); });
}

bool TceAuthorityKeyIdentifierNew::DecodeValue(DerData value) {
  // [0] keyIdentifier fills key_id_ when present. [1] authorityCertIssuer is checked as
  // GeneralName elements but not kept. The content bytes of [2] become serial_, and an empty one
  // fails.
  key_id_.Clear();
  serial_.reset();
  return Whole(value, [this](DerData d, size_t& p) {
    size_t q = p;
    ASN1Frame frame;
    if (!OpenSequence(d, q, frame)) return false;
    if (MoreElements(d, q, frame)) ReadPrimitive(d, q, kClassContext, 0, key_id_);
    if (MoreElements(d, q, frame)) {
      ASN1Frame issuer;
      // r probes for [1]; when [1] is not there, q stays put for the serial check.
      size_t r = q;
      if (OpenContextTag(d, r, 1, issuer)) {
        while (MoreElements(d, r, issuer)) {
          if (!GeneralNameAt(d, r)) return false;
        }
        if (!CloseFrame(d, r, issuer)) return false;
        q = r;
      }
    }
    if (MoreElements(d, q, frame)) {
      ByteBuffer serial;
      if (!ReadPrimitive(d, q, kClassContext, 2, serial) || serial.empty()) return false;
      serial_ = BigInteger::FromBytes(serial);
    }
    if (!CloseFrame(d, q, frame)) return false;
    p = q;
    return true;
  });
}

bool TceExtKeyUsage::DecodeValue(DerData value) {
  // purposes_ is cleared first. Each purpose OID is appended in order, and at least one is
  // required.
  purposes_.clear();
  return Whole(value, [this](DerData d, size_t& p) {
    return SequenceOf(
        d, p,
        [this](DerData e, size_t& q) {
          ObjectIdentifier purpose;
          if (!ReadOid(e, q, purpose)) return false;
          purposes_.push_back(std::move(purpose));
          return true;
        },
        true);
  });
}

}  // namespace quillon::ackseal

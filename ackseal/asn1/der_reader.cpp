/*
 * Reads DER and BER elements from a byte span at a position held by the caller. ReadHeader parses
 * tag and length, Locate clamps the content range, and the public readers check class, tag and
 * form before moving pos past what they consumed. Frames opened by OpenConstructed let
 * MoreElements and CloseFrame walk definite or indefinite (marker-terminated) contents. A
 * malformed header moves pos to the end of the data, while a readable element of the wrong kind or
 * with bad content leaves pos where it was. Indefinite and segmented encodings are walked
 * recursively, bounded by kMaxNestingDepth.
 */
#include "ackseal/asn1/der_reader.h"

#include <algorithm>

namespace quillon::ackseal {

// One nesting counter per thread for DecodeDepthGuard, starting at zero.
thread_local int DecodeDepthGuard::depth_ = 0;

namespace {

// An element located at a position: header plus content range clamped to the data.
struct Located {
  DerHeader header;
  size_t content_start = 0;
  size_t content_length = 0;  // for indefinite lengths: 0 (the extent needs a walk)
};

// kMismatch is a readable element of another kind; kMalformed is a header that cannot be read.
enum class Got { kOk, kMismatch, kMalformed };

Got Locate(DerData data, size_t pos, Located& out) {
  const int header_size = ReadHeader(data, pos, out.header);
  if (header_size < 0) return Got::kMalformed;
  out.content_start = pos + static_cast<size_t>(header_size);
  // Clamped to the bytes present, so subspans built from it stay inside data; ElementFits compares
  // the declared length against what remains.
  out.content_length = out.header.length < 0 ? 0
                                             : std::min(static_cast<size_t>(out.header.length),
                                                        data.size() - out.content_start);
  return Got::kOk;
}

bool IsEndOfContents(DerData data, size_t pos) {
  // The end-of-contents marker is the two bytes 00 00.
  return pos + 2 <= data.size() && data[pos] == 0 && data[pos + 1] == 0;
}

// Finds the end of the element at pos; indefinite lengths are walked to their marker.
// depth counts the indefinite-length elements walked, this one included.
bool ElementEnd(DerData data, size_t pos, size_t& end, int depth) {
  Located e;
  if (Locate(data, pos, e) != Got::kOk) return false;
  if (e.header.length >= 0) {
    end = e.content_start + e.content_length;
    return true;
  }
  // Only indefinite lengths recurse, so the bound counts nested indefinite elements; each child,
  // definite or not, is stepped over until the marker.
  if (depth > kMaxNestingDepth) return false;
  size_t p = e.content_start;
  while (!IsEndOfContents(data, p)) {
    if (!ElementEnd(data, p, p, depth + 1)) return false;
  }
  // Steps past the two marker bytes.
  end = p + 2;
  return true;
}

// Appends the OCTET STRING segments of a constructed string whose content starts at start; end
// receives the position after the string.
bool AppendSegments(DerData data, size_t start, int32_t length, size_t& end, ByteBuffer& out,
                    int depth) {
  if (depth > kMaxNestingDepth) return false;
  const bool definite = length >= 0;
  // A definite string's segments must end exactly at its clamped end; an indefinite one runs until
  // its marker.
  const size_t limit =
      definite ? start + std::min(static_cast<size_t>(length), data.size() - start) : data.size();
  size_t p = start;
  while (true) {
    if (definite && p == limit) break;
    if (!definite && IsEndOfContents(data, p)) {
      p += 2;
      break;
    }
    Located seg;
    if (Locate(data, p, seg) != Got::kOk) return false;
    // Each segment must be a universal OCTET STRING whatever the outer tag, and nested constructed
    // segments are flattened in order.
    if (seg.header.cls != kClassUniversal || seg.header.tag != kTagOctetString) return false;
    size_t after = 0;
    if (seg.header.constructed) {
      if (!AppendSegments(data, seg.content_start, seg.header.length, after, out, depth + 1)) {
        return false;
      }
    } else {
      out.Append(data.subspan(seg.content_start, seg.content_length));
      after = seg.content_start + seg.content_length;
    }
    // A segment that runs past the outer string's end fails the whole read.
    if (after > limit) return false;
    p = after;
  }
  end = p;
  return true;
}

// The element at pos must be primitive with the given class and tag.
Got ExpectPrimitive(DerData data, size_t pos, uint8_t cls, uint32_t tag, Located& e) {
  const Got got = Locate(data, pos, e);
  if (got != Got::kOk) return got;
  if (e.header.cls != cls || e.header.constructed || e.header.tag != tag) return Got::kMismatch;
  return Got::kOk;
}

// Moves pos to the end after a malformed header; reports whether the element was usable.
bool Settle(DerData data, size_t& pos, Got got) {
  // A mismatch keeps pos, so the caller can try another type at the same place.
  if (got == Got::kMalformed) pos = data.size();
  return got == Got::kOk;
}

bool ReadSigned(DerData data, size_t& pos, uint8_t tag, size_t max_bytes, int64_t& value) {
  Located e;
  if (!Settle(data, pos, ExpectPrimitive(data, pos, kClassUniversal, tag, e))) return false;
  // Empty contents and contents longer than max_bytes are refused, so the value fits the target
  // width.
  if (e.content_length < 1 || e.content_length > max_bytes) return false;
  const uint8_t* p = data.data() + e.content_start;
  // Sign-extends from the first content byte: FF 7F starts as all ones and ends as ...FF7F, which
  // is -129.
  uint64_t v = (p[0] & 0x80) ? ~uint64_t{0} : 0;
  for (size_t i = 0; i < e.content_length; ++i) v = (v << 8) | p[i];
  value = static_cast<int64_t>(v);
  pos = e.content_start + e.content_length;
  return true;
}

// Content of a string element of the given class whose tag passes accept(); primitive or
// segmented.
template <typename Accept>
bool ReadStringElement(DerData data, size_t& pos, uint8_t cls, Accept accept, ByteBuffer& content,
                       uint32_t& tag) {
  Located e;
  if (!Settle(data, pos, Locate(data, pos, e))) return false;
  if (e.header.cls != cls || !accept(e.header.tag)) return false;
  if (!e.header.constructed) {
    // Primitive strings are copied directly; constructed ones are joined from their segments with
    // the depth count starting at 1.
    content = ByteBuffer(data.subspan(e.content_start, e.content_length));
    pos = e.content_start + e.content_length;
  } else {
    ByteBuffer joined;
    size_t end = 0;
    if (!AppendSegments(data, e.content_start, e.header.length, end, joined, 1)) return false;
    content = std::move(joined);
    pos = end;
  }
  tag = e.header.tag;
  return true;
}

}  // namespace

int ReadHeader(DerData data, size_t pos, DerHeader& header) {
  if (pos >= data.size()) return -1;
  size_t p = pos;
  const uint8_t first = data[p++];
  DerHeader h;
  h.cls = first & 0xC0;
  h.constructed = (first & kConstructed) != 0;
  uint32_t tag = first & 0x1F;
  // Tag numbers 31 and up use a long form of base-128 digits, with the high bit set on all but the
  // last; the check before each digit stops a shift that would lose bits.
  if (tag == 0x1F) {
    tag = 0;
    while (true) {
      if (p >= data.size() || tag > (UINT32_MAX >> 7)) return -1;
      const uint8_t b = data[p++];
      tag = (tag << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) break;
    }
  }
  h.tag = tag;
  if (p >= data.size()) return -1;
  const uint8_t l = data[p++];
  if (l < 0x80) {
    h.length = l;
  } else if (l == 0x80) {
    if (!h.constructed) return -1;  // only constructed encodings can end with a marker
    h.length = -1;
  } else {
    const size_t n = l & 0x7F;
    // The low seven bits give the count of length bytes, at most 4, and the value must fit int32;
    // 30 82 01 00 is a constructed SEQUENCE of length 256 with a 4-byte header.
    if (n > 4 || data.size() - p < n) return -1;
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = (v << 8) | data[p++];
    if (v > static_cast<uint64_t>(INT32_MAX)) return -1;
    h.length = static_cast<int32_t>(v);
  }
  header = h;
  // Returns the header size; on failure it returns -1 and header is untouched.
  return static_cast<int>(p - pos);
}

bool ElementFits(DerData data, size_t pos) {
  DerHeader header;
  const int header_size = ReadHeader(data, pos, header);
  if (header_size < 0) return false;
  return header.length < 0 ||
         static_cast<size_t>(header.length) <= data.size() - pos - static_cast<size_t>(header_size);
}

bool OpenConstructed(DerData data, size_t& pos, uint8_t cls, uint32_t tag, ASN1Frame& frame) {
  Located e;
  if (!Settle(data, pos, Locate(data, pos, e))) return false;
  if (e.header.cls != cls || !e.header.constructed || e.header.tag != tag) return false;
  frame.start = e.content_start;
  // An indefinite frame is marked with length -1; more stays true until its marker is consumed.
  frame.length = e.header.length < 0 ? -1 : static_cast<int32_t>(e.content_length);
  frame.more = true;
  pos = e.content_start;
  return true;
}

bool OpenSequence(DerData data, size_t& pos, ASN1Frame& frame) {
  return OpenConstructed(data, pos, kClassUniversal, kTagSequence, frame);
}

bool OpenSet(DerData data, size_t& pos, ASN1Frame& frame) {
  return OpenConstructed(data, pos, kClassUniversal, kTagSet, frame);
}

bool OpenContextTag(DerData data, size_t& pos, uint32_t n, ASN1Frame& frame) {
  return OpenConstructed(data, pos, kClassContext, n, frame);
}

bool MoreElements(DerData data, size_t& pos, ASN1Frame& frame) {
  if (!frame.more) return false;
  if (frame.length >= 0) {
    return pos < frame.start + static_cast<size_t>(frame.length);
  }
  DerHeader header;
  // An indefinite frame needs a readable header to continue; the 00 00 marker parses as one, so it
  // is checked next and consumed here.
  if (ReadHeader(data, pos, header) < 0) {
    pos = data.size();
    return false;
  }
  if (IsEndOfContents(data, pos)) {
    pos += 2;
    frame.more = false;
    return false;
  }
  return true;
}

bool CloseFrame(DerData data, size_t& pos, ASN1Frame& frame) {
  // A definite frame must be read exactly to its end; an indefinite one closes on a marker
  // MoreElements already consumed or on one found here.
  if (frame.length >= 0) return pos == frame.start + static_cast<size_t>(frame.length);
  if (!frame.more) return true;
  if (!IsEndOfContents(data, pos)) return false;
  pos += 2;
  frame.more = false;
  return true;
}

bool SkipElement(DerData data, size_t& pos) {
  DerHeader header;
  // A bad header sends pos to the end; a failure further inside the element leaves pos unchanged.
  if (ReadHeader(data, pos, header) < 0) {
    pos = data.size();
    return false;
  }
  size_t end = 0;
  if (!ElementEnd(data, pos, end, 1)) return false;
  pos = end;
  return true;
}

bool ReadElement(DerData data, size_t& pos, ByteBuffer& element) {
  const size_t start = pos;
  size_t p = pos;
  if (!SkipElement(data, p)) {
    pos = p;
    return false;
  }
  // The copy holds the whole element, header included.
  element = ByteBuffer(data.subspan(start, p - start));
  pos = p;
  return true;
}

bool ReadBoolean(DerData data, size_t& pos, bool& value) {
  Located e;
  if (!Settle(data, pos, ExpectPrimitive(data, pos, kClassUniversal, kTagBoolean, e))) {
    return false;
  }
  if (e.content_length != 1) return false;
  // Any nonzero byte counts as true.
  value = data[e.content_start] != 0;
  pos = e.content_start + 1;
  return true;
}

bool ReadInteger(DerData data, size_t& pos, int32_t& value) {
  int64_t v = 0;
  if (!ReadSigned(data, pos, kTagInteger, 4, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool ReadInteger64(DerData data, size_t& pos, int64_t& value) {
  return ReadSigned(data, pos, kTagInteger, 8, value);
}

bool ReadEnumerated(DerData data, size_t& pos, int32_t& value) {
  int64_t v = 0;
  if (!ReadSigned(data, pos, kTagEnumerated, 4, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool ReadBigInteger(DerData data, size_t& pos, BigInteger& value) {
  Located e;
  if (!Settle(data, pos, ExpectPrimitive(data, pos, kClassUniversal, kTagInteger, e))) {
    return false;
  }
  if (e.content_length < 1) return false;
  // FromBytes reads the content bytes as an unsigned magnitude.
  value = BigInteger::FromBytes(data.subspan(e.content_start, e.content_length));
  pos = e.content_start + e.content_length;
  return true;
}

bool ReadNull(DerData data, size_t& pos) {
  DerHeader header;
  const int header_size = ReadHeader(data, pos, header);
  if (header_size < 0) {
    pos = data.size();
    return false;
  }
  // Only the exact two bytes 05 00 make a NULL; a long-form length such as 05 81 00 gives a
  // three-byte header and is refused.
  if (header.cls != kClassUniversal || header.constructed || header.tag != kTagNull ||
      header.length != 0 || header_size != 2) {
    return false;
  }
  pos += 2;
  return true;
}

bool ReadPrimitive(DerData data, size_t& pos, uint8_t cls, uint32_t tag, ByteBuffer& content) {
  uint32_t found = 0;
  return ReadStringElement(
      data, pos, cls, [tag](uint32_t t) { return t == tag; }, content, found);
}

bool ReadOctetString(DerData data, size_t& pos, ByteBuffer& content) {
  return ReadPrimitive(data, pos, kClassUniversal, kTagOctetString, content);
}

bool ReadBitString(DerData data, size_t& pos, ByteBuffer& bits, uint8_t& unused_bits) {
  Located e;
  if (!Settle(data, pos, ExpectPrimitive(data, pos, kClassUniversal, kTagBitString, e))) {
    return false;
  }
  if (e.content_length < 1) return false;
  const uint8_t unused = data[e.content_start];
  // The first content byte counts the unused bits of the last byte, 0 to 7; with no bit bytes
  // after it, it must be 0.
  if (unused > 7 || (unused != 0 && e.content_length == 1)) return false;
  bits = ByteBuffer(data.subspan(e.content_start + 1, e.content_length - 1));
  unused_bits = unused;
  pos = e.content_start + e.content_length;
  return true;
}

bool ReadCharacterString(DerData data, size_t& pos, std::string& text, uint8_t* tag) {
  // Accepts UTF8String, the tags from NumericString to UniversalString, and BMPString; the bytes
  // are kept as they are, with no character-set conversion.
  const auto is_string = [](uint32_t t) {
    return t == kTagUtf8String || (t >= kTagNumericString && t <= kTagUniversalString) ||
           t == kTagBmpString;
  };
  ByteBuffer content;
  uint32_t found = 0;
  if (!ReadStringElement(data, pos, kClassUniversal, is_string, content, found)) return false;
  text.assign(reinterpret_cast<const char*>(content.data()), content.size());
  if (tag != nullptr) *tag = static_cast<uint8_t>(found);
  return true;
}

bool ReadOid(DerData data, size_t& pos, ObjectIdentifier& oid) {
  Located e;
  if (!Settle(data, pos, ExpectPrimitive(data, pos, kClassUniversal, kTagOid, e))) return false;
  // pos moves only once the content decodes to an identifier.
  auto decoded = DecodeOidContent(data.subspan(e.content_start, e.content_length));
  if (!decoded) return false;
  oid = std::move(*decoded);
  pos = e.content_start + e.content_length;
  return true;
}

}  // namespace quillon::ackseal

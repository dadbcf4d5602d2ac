#pragma once
// DER readers over a byte range and a position. They accept a lenient superset of DER: BER
// indefinite lengths, segmented (constructed) strings and non-minimal lengths; a declared content
// length that runs past the data is reduced to what remains. Nothing is ever read beyond the data.
//
// Contract of every reader that takes `size_t& pos`:
//   - success: pos is advanced past what was read, the output is filled;
//   - the element at pos is not the expected kind, or its content is invalid: false, pos and the
//     output unchanged (so a caller can try an optional field);
//   - malformed header (input ends inside it, a length beyond 2^31 - 1 or with more than four
//     length octets, an indefinite length on a primitive element): false and pos set to the end
//     of the data, so that enclosing loops stop.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "ackseal/asn1/big_integer.h"
#include "ackseal/asn1/byte_buffer.h"
#include "ackseal/asn1/der_tags.h"
#include "ackseal/asn1/oid_codec.h"

namespace quillon::ackseal {

using DerData = std::span<const uint8_t>;

struct DerHeader {
  uint8_t cls = 0;  // kClassUniversal, kClassApplication, kClassContext or kClassPrivate
  bool constructed = false;
  uint32_t tag = 0;
  int32_t length = 0;  // declared content length; -1 for an indefinite length
};

// The header of the element at pos, without moving. Returns the header size, or -1 when the
// header is malformed (see above).
int ReadHeader(DerData data, size_t pos, DerHeader& header);

// True when the element at pos has a well-formed header and its declared (or indefinite) length
// lies within the data. Decoders that must not take a cut element for a shorter whole one (a
// truncated signature, a value that only starts like an encoding) check this first, since the
// readers shorten such a length to what remains.
bool ElementFits(DerData data, size_t pos);

// An opened SEQUENCE, SET or constructed context element.
struct ASN1Frame {
  size_t start = 0;     // first content byte
  int32_t length = -1;  // content length after clamping to the data; -1 when indefinite
  bool more = true;     // cleared once the frame is known to hold no further element
};

bool OpenSequence(DerData data, size_t& pos, ASN1Frame& frame);
bool OpenSet(DerData data, size_t& pos, ASN1Frame& frame);
// [n], context class, constructed.
bool OpenContextTag(DerData data, size_t& pos, uint32_t n, ASN1Frame& frame);
bool OpenConstructed(DerData data, size_t& pos, uint8_t cls, uint32_t tag, ASN1Frame& frame);

// True when another element of the frame starts at pos. A definite frame has more while
// pos < start + length. In an indefinite frame an end-of-contents marker (00 00) at pos is
// consumed and ends the frame; a malformed header there moves pos to the end.
bool MoreElements(DerData data, size_t& pos, ASN1Frame& frame);
// True when the frame ends exactly at pos: a definite frame at start + length, an indefinite one
// at its end-of-contents marker, which is consumed. False when elements remain or pos has run
// past the frame.
bool CloseFrame(DerData data, size_t& pos, ASN1Frame& frame);

// The whole element at pos (identifier, length and contents) as one buffer / skipped over.
// An indefinite-length element is walked to its end-of-contents marker.
bool ReadElement(DerData data, size_t& pos, ByteBuffer& element);
bool SkipElement(DerData data, size_t& pos);

bool ReadBoolean(DerData data, size_t& pos, bool& value);
// 1 to 4 content bytes, sign-extended.
bool ReadInteger(DerData data, size_t& pos, int32_t& value);
// 1 to 8 content bytes, sign-extended.
bool ReadInteger64(DerData data, size_t& pos, int64_t& value);
bool ReadEnumerated(DerData data, size_t& pos, int32_t& value);
// Any number of content bytes read as an unsigned magnitude: a leading 00 disappears and a set top
// bit is not a sign.
bool ReadBigInteger(DerData data, size_t& pos, BigInteger& value);
// Tag 5, length 0, a two-byte header.
bool ReadNull(DerData data, size_t& pos);
// The content of an element of the given class and tag; the constructed (segmented) form is
// accepted and its OCTET STRING segments concatenated.
bool ReadPrimitive(DerData data, size_t& pos, uint8_t cls, uint32_t tag, ByteBuffer& content);
bool ReadOctetString(DerData data, size_t& pos, ByteBuffer& content);
// Unused-bit count (0 to 7) and the bits; an empty bit string has count 0.
bool ReadBitString(DerData data, size_t& pos, ByteBuffer& bits, uint8_t& unused_bits);
// UTF8String, NumericString to UniversalString (tags 18 to 28) and BMPString: the raw content
// bytes as 8-bit text, no conversion. tag receives the universal tag when not null.
bool ReadCharacterString(DerData data, size_t& pos, std::string& text, uint8_t* tag = nullptr);
bool ReadOid(DerData data, size_t& pos, ObjectIdentifier& oid);

// Bounds the depth of recursive object decoders (a SignerInfo holding counter-signatures holding
// SignerInfos...): construct one on entry and fail when !ok(). Counts per thread.
class DecodeDepthGuard {
 public:
  DecodeDepthGuard() : ok_(++depth_ <= kMaxNestingDepth) {}
  ~DecodeDepthGuard() { --depth_; }
  DecodeDepthGuard(const DecodeDepthGuard&) = delete;
  DecodeDepthGuard& operator=(const DecodeDepthGuard&) = delete;
  bool ok() const { return ok_; }

 private:
  static thread_local int depth_;
  bool ok_;
};

}  // namespace quillon::ackseal

// Walks arbitrary bytes with every DER reader: headers, frames (nested recursively up to a depth),
// integers, strings, identifiers, times, whole elements, and AlgorithmIdentifiers through the
// registry's classes. Checks that no reader moves outside the data, that a refusal leaves the
// position unchanged or at the end, and that what was read survives a write and a second read.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ackseal/asn1/algorithm.h"
#include "ackseal/asn1/asn1_primitive.h"
#include "ackseal/asn1/der_reader.h"
#include "ackseal/asn1/der_time.h"
#include "ackseal/asn1/der_writer.h"
#include "ackseal/asn1/oid_registry.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace quillon::ackseal;

using quillon::testing::Check;

// Algorithms standing in for the real classes: one with NULL parameters, one keeping them raw.
class TFuzzNullParams : public TNullParamsAlgorithm {
 public:
  uint16_t Oid() const override { return oid::kGost34311; }
};
class TFuzzRawParams : public TsmAlgorithm {
 public:
  uint16_t Oid() const override { return oid::kDstu4145LittleEndian; }
};

// The lambda runs once during static initialization, so both classes are in the registry before
// any input is decoded. The entry point names kRegistered only so the variable counts as used.
const bool kRegistered = [] {
  oid_registry::RegisterClass<TFuzzNullParams>(oid::kGost34311);
  oid_registry::RegisterClass<TFuzzRawParams>(oid::kDstu4145LittleEndian);
  return true;
}();

// Runs one reader from start and checks the position contract.
template <typename Reader>
bool Try(DerData data, size_t start, Reader read) {
  // The reader moves a copy of start, so the caller's position never changes here. For example,
  // with start 5 and 10 bytes of data, a success must end at 6 to 10, and a refusal must stay at 5
  // or reach 10.
  size_t pos = start;
  const bool ok = read(pos);
  Check(pos <= data.size());
  if (ok) {
    Check(pos > start);
  } else {
    Check(pos == start || pos == data.size());
  }
  return ok;
}

// Every reader begins at the same start and none affects the others. Each read that succeeds is
// encoded again and read back to check the round trip.
void TryReaders(DerData data, size_t start) {
  int64_t i64 = 0;
  if (Try(data, start, [&](size_t& p) { return ReadInteger64(data, p, i64); })) {
    const ByteBuffer enc = EncodeInteger64(i64);
    size_t p = 0;
    int64_t back = 0;
    // The encoding must read back to the same value and be consumed to its last byte.
    Check(ReadInteger64(enc, p, back) && back == i64 && p == enc.size());
  }
  int32_t i32 = 0;
  Try(data, start, [&](size_t& p) { return ReadInteger(data, p, i32); });
  Try(data, start, [&](size_t& p) { return ReadEnumerated(data, p, i32); });
  BigInteger big;
  if (Try(data, start, [&](size_t& p) { return ReadBigInteger(data, p, big); })) {
    const ByteBuffer enc = EncodeBigInteger(big);
    size_t p = 0;
    BigInteger back;
    Check(ReadBigInteger(enc, p, back) && back == big && p == enc.size());
  }
  bool flag = false;
  Try(data, start, [&](size_t& p) { return ReadBoolean(data, p, flag); });
  Try(data, start, [&](size_t& p) { return ReadNull(data, p); });
  ByteBuffer bytes;
  if (Try(data, start, [&](size_t& p) { return ReadOctetString(data, p, bytes); })) {
    const ByteBuffer enc = EncodeOctetString(bytes);
    size_t p = 0;
    ByteBuffer back;
    Check(ReadOctetString(enc, p, back) && back == bytes);
  }
  // Reads an implicitly tagged primitive of context class with tag 0.
  Try(data, start, [&](size_t& p) { return ReadPrimitive(data, p, kClassContext, 0, bytes); });
  uint8_t unused = 0;
  Try(data, start, [&](size_t& p) { return ReadBitString(data, p, bytes, unused); });
  std::string text;
  Try(data, start, [&](size_t& p) { return ReadCharacterString(data, p, text); });
  ObjectIdentifier oid;
  if (Try(data, start, [&](size_t& p) { return ReadOid(data, p, oid); })) {
    // Encoding may refuse an identifier. The round trip is only checked when it produces bytes.
    if (auto enc = EncodeOid(oid)) {
      size_t p = 0;
      ObjectIdentifier back;
      Check(ReadOid(*enc, p, back) && back == oid);
    }
    // An identifier the registry knows must map back to itself through its index.
    const uint16_t index = oid_registry::Lookup(oid);
    if (index != kUnknownOid) Check(oid_registry::Identifier(index) == oid);
  }
  Asn1Time time;
  if (Try(data, start, [&](size_t& p) { return ReadTime(data, p, time); })) {
    // Only times that convert to Unix seconds are rewritten. The comparison is on seconds, so the
    // instant must survive but not the exact text or tag.
    if (auto seconds = TimeToUnixSeconds(time.tag, time.text)) {
      const Asn1Time again = TimeOf(*seconds);
      Check(TimeToUnixSeconds(again.tag, again.text) == seconds);
    }
  }
  ByteBuffer element;
  if (Try(data, start, [&](size_t& p) { return ReadElement(data, p, element); })) {
    // A complete definite-length element keeps its content under an implicit tag.
    DerHeader h;
    const int header_size = ReadHeader(element, 0, h);
    Check(header_size > 0);
    // Applies only when the length is nonnegative and the header plus content fill the element
    // exactly.
    if (h.length >= 0 && size_t(header_size) + size_t(h.length) == element.size()) {
      const ByteBuffer tagged = EncodeImplicit(3, element);
      size_t p = 0;
      DerHeader t;
      const int tagged_header = ReadHeader(tagged, 0, t);
      Check(tagged_header > 0 && t.cls == kClassContext && t.tag == 3);
      // Retagging a context-class element is exempt from the content comparison. Any other element
      // must keep its constructed flag and its content bytes.
      if (h.cls != kClassContext) {
        Check(t.constructed == h.constructed);
        Check(ByteBuffer(tagged.span().subspan(size_t(tagged_header))) ==
              ByteBuffer(element.span().subspan(size_t(header_size))));
      }
      Check(SkipElement(tagged, p) && p == tagged.size());
    }
  }
  size_t pos = start;
  // A decoded AlgorithmIdentifier must encode to bytes that decode fully and encode identically.
  // Its clone must also match it.
  if (auto algorithm = DecodeAlgorithmIdentifier(data, pos)) {
    Check(pos > start && pos <= data.size());
    const ByteBuffer enc = algorithm->Encode();
    size_t p = 0;
    auto again = DecodeAlgorithmIdentifier(enc, p);
    Check(again != nullptr && p == enc.size() && again->Encode() == enc);
    auto copy = algorithm->CloneAlgorithm();
    Check(copy != nullptr && copy->SameAlgorithm(*algorithm));
  }
}

// Declared ahead because VisitElement and WalkElements call each other.
void WalkElements(DerData data, size_t& pos, ASN1Frame& frame, int depth);

// Reads the element at pos with every reader, descends into constructed ones and moves past it.
void VisitElement(DerData data, size_t& pos, int depth) {
  DerHeader header;
  // An unreadable header moves pos to the end, which ends every enclosing loop.
  if (ReadHeader(data, pos, header) < 0) {
    pos = data.size();
    return;
  }
  TryReaders(data, pos);
  // Descends on a copy of pos, to at most kMaxNestingDepth levels. Deeper constructed elements are
  // still read but not opened. pos itself only advances through SkipElement below.
  if (header.constructed && depth < kMaxNestingDepth) {
    size_t inner = pos;
    ASN1Frame frame;
    if (OpenConstructed(data, inner, header.cls, header.tag, frame)) {
      WalkElements(data, inner, frame, depth + 1);
      CloseFrame(data, inner, frame);
      Check(inner <= data.size());
    }
  }
  const size_t before = pos;
  // A failed skip forces pos to the end, so the walk always moves forward.
  if (!SkipElement(data, pos)) {
    Check(pos == before || pos == data.size());
    pos = data.size();
  }
}

void WalkElements(DerData data, size_t& pos, ASN1Frame& frame, int depth) {
  // Stops at the frame's end, or when a visit does not advance, which would otherwise loop
  // forever.
  while (MoreElements(data, pos, frame)) {
    const size_t before = pos;
    VisitElement(data, pos, depth);
    Check(pos <= data.size());
    if (pos <= before) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  (void)kRegistered;
  const DerData data(bytes, size);
  size_t pos = 0;
  // Every visit either skips an element or jumps to the end. The loop therefore runs at most once
  // per input byte.
  while (pos < data.size()) {
    const size_t before = pos;
    VisitElement(data, pos, 0);
    Check(pos > before && pos <= data.size());
  }
  return 0;
}

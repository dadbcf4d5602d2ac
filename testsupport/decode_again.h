#pragma once
// What every decoder promises, checked for any object class: a decode replaces what an earlier
// one read (nothing is added to it, nothing of it stays), and a decode that fails keeps what the
// object held. Unless a case names its own, the failing input is the first encoding with one
// element too many at the end of its outer SEQUENCE or SET, so that every field has been read
// before the decoder meets the fault.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ackseal/asn1/asn1_primitive.h"
#include "testsupport/hex.h"

namespace quillon::ackseal::testing {

struct DecodeAgainCase {
  const char* what;
  std::function<std::unique_ptr<TASN1Primitive>()> make;
  // Two valid encodings whose objects differ.
  ByteBuffer first, second;
  // An encoding that fails late; empty for the first one with an element appended.
  ByteBuffer failing = {};
  // What is compared; the encoding when empty (for classes whose encoding does not show every
  // field read).
  std::function<std::string(const TASN1Primitive&)> view = {};
};

// The element with a NULL appended to its contents (a one-byte identifier is assumed).
inline ByteBuffer WithTrailingElement(DerData element) {
  DerHeader header;
  const int header_size = ReadHeader(element, 0, header);
  if (header_size < 0 || header.length < 0) return {};
  ByteBuffer content(
      element.subspan(static_cast<size_t>(header_size), static_cast<size_t>(header.length)));
  content.Append(EncodeNull());
  return WriteTLV(element[0], content);
}

inline void ExpectDecodeReplacesAndFailureKeeps(const DecodeAgainCase& c) {
  SCOPED_TRACE(c.what);
  const auto view = [&c](const TASN1Primitive& object) {
    return c.view ? c.view(object) : HexOf(object.Encode());
  };
  const auto decoded = [&c, &view](DerData encoding) {
    std::unique_ptr<TASN1Primitive> object = c.make();
    size_t pos = 0;
    EXPECT_TRUE(object->Decode(encoding, pos));
    return view(*object);
  };
  const std::string first = decoded(c.first);
  const std::string second = decoded(c.second);
  ASSERT_NE(first, second) << "the case needs two different objects";

  std::unique_ptr<TASN1Primitive> object = c.make();
  size_t pos = 0;
  ASSERT_TRUE(object->Decode(c.first, pos));
  pos = 0;
  ASSERT_TRUE(object->Decode(c.first, pos));
  EXPECT_EQ(view(*object), first) << "a second decode added to the first";
  pos = 0;
  ASSERT_TRUE(object->Decode(c.second, pos));
  EXPECT_EQ(pos, c.second.size());
  EXPECT_EQ(view(*object), second) << "a decode kept something of the one before";

  const ByteBuffer failing = c.failing.empty() ? WithTrailingElement(c.first) : c.failing;
  ASSERT_FALSE(failing.empty());
  pos = 0;
  EXPECT_FALSE(object->Decode(failing, pos));
  EXPECT_EQ(view(*object), second) << "a failed decode changed the object";
}

}  // namespace quillon::ackseal::testing

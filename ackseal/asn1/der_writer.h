#pragma once
// DER writers. Each returns a new buffer holding one complete element with definite, minimal
// length octets (up to four length bytes). Only the object identifier writer can fail.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

#include "ackseal/asn1/big_integer.h"
#include "ackseal/asn1/byte_buffer.h"
#include "ackseal/asn1/oid_codec.h"

namespace quillon::ackseal {

// Appends the length octets of a content of length bytes.
void AppendLength(ByteBuffer& out, size_t length);

// One element: the identifier byte tag, the length, the content as given.
ByteBuffer WriteTLV(uint8_t tag, std::span<const uint8_t> content);
ByteBuffer WriteTLV(uint8_t tag, std::string_view text);

ByteBuffer EncodeBoolean(bool value);
// Minimal two's complement, most significant byte first.
ByteBuffer EncodeInteger(int32_t value);
ByteBuffer EncodeInteger64(int64_t value);
// A non-negative value is its magnitude with one 00 in front when the top bit is set (zero gives
// 02 01 00); a negative value is written in minimal two's complement.
ByteBuffer EncodeBigInteger(const BigInteger& value);
ByteBuffer EncodeEnumerated(int32_t value);
ByteBuffer EncodeBitString(std::span<const uint8_t> bits, uint8_t unused_bits = 0);
ByteBuffer EncodeOctetString(std::span<const uint8_t> bytes);
ByteBuffer EncodeNull();
// None when the identifier has no encoding (see oid_codec.h).
std::optional<ByteBuffer> EncodeOid(const ObjectIdentifier& oid);
std::optional<ByteBuffer> EncodeOid(std::span<const uint32_t> arcs);

// The given encodings concatenated in the given order (empty ones contribute nothing). A SET is
// not sorted.
ByteBuffer EncodeSequence(std::span<const ByteBuffer> elements);
ByteBuffer EncodeSequence(std::initializer_list<std::span<const uint8_t>> elements);
ByteBuffer EncodeSet(std::span<const ByteBuffer> elements);
ByteBuffer EncodeSet(std::initializer_list<std::span<const uint8_t>> elements);

// [n] EXPLICIT: a constructed context element holding the given encoding.
ByteBuffer EncodeExplicit(uint32_t n, std::span<const uint8_t> encoding);
// [n] IMPLICIT: the element's content under a context tag n, constructed when the element is.
// An element that already carries a context tag is first wrapped in a SEQUENCE; an empty element
// gives (80 + n) 00. The element must be one well-formed encoding (quillon::Error otherwise).
ByteBuffer EncodeImplicit(uint32_t n, std::span<const uint8_t> element);

}  // namespace quillon::ackseal

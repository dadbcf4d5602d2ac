/*
 * Builds complete DER elements in new ByteBuffers. Every writer ends in WriteTLV or Element, which
 * write the identifier, then the length octets from AppendLength, then the content. Integers get
 * their content from IntegerContent or from the BigInteger two's-complement path, and collections
 * are joined by Concatenated. EncodeImplicit uses the reader's ReadHeader to split an existing
 * encoding before giving its content a new tag.
 */
#include "ackseal/asn1/der_writer.h"

#include "ackseal/asn1/der_reader.h"
#include "ackseal/asn1/der_tags.h"
#include "foundation/error.h"

namespace quillon::ackseal {

namespace {

// Identifier octets; numbers of 31 and above take the multi-byte form.
void AppendIdentifier(ByteBuffer& out, uint8_t class_and_form, uint32_t number) {
  if (number < 31) {
    out.Append(static_cast<uint8_t>(class_and_form | number));
    return;
  }
  // Example: number 200 splits into groups 0x48 and 0x01, written high group first with the
  // continuation bit, so a primitive context [200] starts 9F 81 48.
  out.Append(static_cast<uint8_t>(class_and_form | 0x1F));
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(number & 0x7F);
    number >>= 7;
  } while (number != 0);
  while (n > 1) out.Append(static_cast<uint8_t>(groups[--n] | 0x80));
  out.Append(groups[0]);
}

ByteBuffer Element(uint8_t class_and_form, uint32_t number, std::span<const uint8_t> content) {
  ByteBuffer out;
  out.Reserve(content.size() + 10);
  AppendIdentifier(out, class_and_form, number);
  AppendLength(out, content.size());
  out.Append(content);
  return out;
}

// Minimal two's complement of value, most significant byte first.
ByteBuffer IntegerContent(int64_t value) {
  uint8_t bytes[8];
  for (int i = 7; i >= 0; --i)
    bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * (7 - i)));
  // first stops at index 7 at most, so zero keeps the single byte 00. Examples: 128 gives 00 80,
  // where the 00 stays because 80 alone would read as negative; -129 gives FF 7F; -1 gives FF.
  size_t first = 0;
  // A leading byte is redundant when it only repeats the sign of the next byte.
  while (first < 7 && ((bytes[first] == 0x00 && (bytes[first + 1] & 0x80) == 0) ||
                       (bytes[first] == 0xFF && (bytes[first + 1] & 0x80) != 0))) {
    ++first;
  }
  return ByteBuffer(bytes + first, 8 - first);
}

template <typename Range>
ByteBuffer Concatenated(uint8_t tag, const Range& elements) {
  size_t total = 0;
  // The sizes are summed first so the content buffer is reserved once before the elements are
  // copied in.
  for (const auto& e : elements) total += std::span<const uint8_t>(e).size();
  ByteBuffer content;
  content.Reserve(total);
  for (const auto& e : elements) content.Append(std::span<const uint8_t>(e));
  return WriteTLV(tag, content);
}

}  // namespace

void AppendLength(ByteBuffer& out, size_t length) {
  if (length < 0x80) {
    out.Append(static_cast<uint8_t>(length));
    return;
  }
  int n = 1;
  while (n < 4 && (length >> (8 * n)) != 0) ++n;
  out.Append(static_cast<uint8_t>(0x80 | n));
  for (int i = n - 1; i >= 0; --i) out.Append(static_cast<uint8_t>(length >> (8 * i)));
}

ByteBuffer WriteTLV(uint8_t tag, std::span<const uint8_t> content) {
  ByteBuffer out;
  out.Reserve(content.size() + 6);
  // The tag goes out as one raw byte. Only numbers below 31, or whole identifier bytes such as
  // kSequenceByte, fit here; higher numbers need Element.
  out.Append(tag);
  AppendLength(out, content.size());
  out.Append(content);
  return out;
}

ByteBuffer WriteTLV(uint8_t tag, std::string_view text) {
  return WriteTLV(tag, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

ByteBuffer EncodeBoolean(bool value) {
  // True encodes as 01 01 FF and false as 01 01 00.
  return {kTagBoolean, 1, value ? uint8_t{0xFF} : uint8_t{0}};
}

ByteBuffer EncodeInteger(int32_t value) {
  return WriteTLV(kTagInteger, IntegerContent(value));
}

ByteBuffer EncodeInteger64(int64_t value) {
  return WriteTLV(kTagInteger, IntegerContent(value));
}

ByteBuffer EncodeBigInteger(const BigInteger& value) {
  ByteBuffer magnitude = value.ToBytes();
  ByteBuffer content;
  if (!value.IsNegative()) {
    // Zero has an empty magnitude, so it becomes the single content byte 00.
    if (magnitude.empty() || (magnitude[0] & 0x80) != 0) content.Append(0x00);
    content.Append(magnitude);
    return WriteTLV(kTagInteger, content);
  }
  // Two's complement of the magnitude: invert every byte and add one.
  content = magnitude;
  for (auto& b : content) b = static_cast<uint8_t>(~b);
  // This adds one starting from the last byte; a byte that wraps to 00 carries into the byte
  // before it.
  for (size_t i = content.size(); i-- > 0;) {
    if (++content[i] != 0) break;
  }
  ByteBuffer out;
  // A result with its top bit clear would read as positive, so FF is put in front. The loop below
  // then drops leading FF bytes that only repeat the sign. Example: magnitude 81 inverts to 7E and
  // becomes 7F, then gets the prefix to give FF 7F (-129). Magnitude 80 becomes 80 and stays as it
  // is (-128).
  if ((content[0] & 0x80) == 0) out.Append(0xFF);
  out.Append(content);
  size_t first = 0;
  while (first + 1 < out.size() && out[first] == 0xFF && (out[first + 1] & 0x80) != 0) ++first;
  return WriteTLV(kTagInteger, out.span().subspan(first));
}

ByteBuffer EncodeEnumerated(int32_t value) {
  return WriteTLV(kTagEnumerated, IntegerContent(value));
}

ByteBuffer EncodeBitString(std::span<const uint8_t> bits, uint8_t unused_bits) {
  ByteBuffer content;
  content.Reserve(bits.size() + 1);
  content.Append(unused_bits);
  content.Append(bits);
  return WriteTLV(kTagBitString, content);
}

ByteBuffer EncodeOctetString(std::span<const uint8_t> bytes) {
  return WriteTLV(kTagOctetString, bytes);
}

ByteBuffer EncodeNull() {
  return {kTagNull, 0};
}

std::optional<ByteBuffer> EncodeOid(std::span<const uint32_t> arcs) {
  auto content = EncodeOidContent(arcs);
  if (!content) return std::nullopt;
  return WriteTLV(kTagOid, *content);
}

std::optional<ByteBuffer> EncodeOid(const ObjectIdentifier& oid) {
  return EncodeOid(oid.arcs());
}

ByteBuffer EncodeSequence(std::span<const ByteBuffer> elements) {
  return Concatenated(kSequenceByte, elements);
}

ByteBuffer EncodeSequence(std::initializer_list<std::span<const uint8_t>> elements) {
  return Concatenated(kSequenceByte, elements);
}

ByteBuffer EncodeSet(std::span<const ByteBuffer> elements) {
  return Concatenated(kSetByte, elements);
}

ByteBuffer EncodeSet(std::initializer_list<std::span<const uint8_t>> elements) {
  return Concatenated(kSetByte, elements);
}

ByteBuffer EncodeExplicit(uint32_t n, std::span<const uint8_t> encoding) {
  return Element(kClassContext | kConstructed, n, encoding);
}

ByteBuffer EncodeImplicit(uint32_t n, std::span<const uint8_t> element) {
  if (element.empty()) return Element(kClassContext, n, {});
  DerHeader header;
  const int header_size = ReadHeader(element, 0, header);
  // The span must hold exactly one header and a definite content that fills the rest. Trailing
  // bytes or an indefinite length are refused.
  if (header_size < 0 || header.length < 0 ||
      static_cast<size_t>(header_size) + static_cast<size_t>(header.length) != element.size()) {
    throw Error("Implicit tagging needs one definite-length element");
  }
  if (header.cls == kClassContext) {
    // A context tag cannot be replaced without losing it: keep it inside a constructed [n].
    ByteBuffer wrapped = EncodeSequence({element});
    // The SEQUENCE wrapper is universal class, so the recursive call takes the branch below and
    // never wraps a second time.
    return EncodeImplicit(n, wrapped);
  }
  // Example: [1] IMPLICIT over 04 02 AB CD gives 81 02 AB CD. Over a SEQUENCE 30 …, the
  // constructed bit stays and the result starts A1.
  return Element(kClassContext | (header.constructed ? kConstructed : 0), n,
                 element.subspan(static_cast<size_t>(header_size)));
}

}  // namespace quillon::ackseal

#pragma once
// Parameter lists: the payload of control-connection packets. A list is a sequence of counted
// values (32-bit length, then that many bytes) with no tags; the length -1 stands for "nothing"
// (a nil blob, an empty string, an absent value). Some requests also carry raw 32-bit words.
//
// Writers append at the stream's position. Readers take the payload's byte count as a limit and
// never read at or past it (nor past the stream's end); a reader that finds too few bytes or a
// wrong length returns false and leaves the position where it was.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/guid.h"
#include "foundation/tld_stream.h"

namespace quillon {

// A currency amount in its 64-bit representation (units of 1/10000).
struct TCurrency {
  int64_t scaled = 0;
};

// The ten bytes of the 80-bit extended float that carries `value`.
void EncodeExtended(long double value, uint8_t out[10]);

namespace tld_detail {
void WriteCounted(TltldStream& stream, const void* bytes, size_t size);
void WriteExtendedParam(TltldStream& stream, long double value);

template <typename T>
void WriteOneParam(TltldStream& stream, const T& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, bool>) {
    uint8_t byte = value ? 1 : 0;
    WriteCounted(stream, &byte, 1);
  } else if constexpr (std::is_same_v<V, char>) {
    WriteCounted(stream, &value, 1);
  } else if constexpr (std::integral<V> && sizeof(V) <= 4) {
    uint8_t bytes[4];
    uint32_t word = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    WriteCounted(stream, bytes, 4);
  } else if constexpr (std::integral<V> && sizeof(V) == 8) {
    uint8_t bytes[8];
    uint64_t word = static_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    WriteCounted(stream, bytes, 8);
  } else if constexpr (std::floating_point<V>) {
    WriteExtendedParam(stream, static_cast<long double>(value));
  } else if constexpr (std::is_same_v<V, TCurrency>) {
    WriteOneParam(stream, value.scaled);
  } else if constexpr (std::is_same_v<V, const char*> || std::is_same_v<V, char*>) {
    // A null text is the empty text.
    WriteOneParam(stream, value ? std::string_view(value) : std::string_view());
  } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
    std::string_view text = value;
    WriteCounted(stream, text.data(), text.size());
  } else {
    static_assert(sizeof(V) == 0, "no parameter encoding for this type");
  }
}
}  // namespace tld_detail

// One counted value per argument, in order: a 32-bit (or narrower) integer as length 4 and its
// four bytes; bool as length 1 and 0 or 1; char as length 1 and the character; a 64-bit integer
// or TCurrency as length 8; a floating-point value as length 10 and the 80-bit extended float;
// a text (std::string, string_view, char pointer) as its byte length and bytes.
template <typename... Args>
void WriteParams(TltldStream& stream, const Args&... args) {
  (tld_detail::WriteOneParam(stream, args), ...);
}

// Length 4, then the value.
void WriteIntParam(TltldStream& stream, int32_t value);
// nullptr gives the length -1 alone; otherwise the length and the bytes.
void WriteBlobParam(TltldStream& stream, const void* data, uint32_t size);
// A counted value as it stands (length word and bytes); nullptr, or a length of -1, gives -1.
void WriteCountedParam(TltldStream& stream, const uint8_t* counted);
// A whole tagged item (4-byte tag, 4-byte length, value) as one parameter whose length is the
// value length + 8; nullptr gives -1.
void WriteItemParam(TltldStream& stream, const uint8_t* item);

// Length exactly 4, then the 32-bit value.
bool ReadIntParam(TltldStream& stream, int64_t limit, int32_t& value);
// A counted value of at most 8 bytes; needs 12 bytes before the limit. A length above 8 raises
// "Invalid length value".
bool ReadInt64Param(TltldStream& stream, int64_t limit, int64_t& value);
// A counted text; the length -1 gives the empty text.
bool ReadStrParam(TltldStream& stream, int64_t limit, std::string& value);
// A counted blob: the length -1 gives nullptr and size 0; otherwise `data` points into the
// stream's memory (valid until the stream is written again) and the position moves past it.
bool ReadBlobParam(TltldStream& stream, int64_t limit, const uint8_t*& data, uint32_t& size);
// A counted text of exactly 16 bytes.
bool ReadGuidParam(TltldStream& stream, int64_t limit, TGuid& value);
// A raw 32-bit word without length; -1 is read as 0.
bool ReadWordParam(TltldStream& stream, int64_t limit, uint32_t& value);

}  // namespace quillon

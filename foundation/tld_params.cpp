/*
 * Encodes and decodes the counted values of parameter lists over a TltldStream. Writers emit a
 * 32-bit length and then the bytes, with the all-ones length as the "nothing" marker. Readers
 * first measure the bytes left before the payload limit or stream end, and peek the length word in
 * the stream's memory before moving. EncodeExtended turns a long double into the 80-bit extended
 * layout that floating-point parameters carry.
 */
#include "foundation/tld_params.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/error.h"
#include "foundation/little_endian.h"

namespace quillon {

namespace {

constexpr uint32_t kNothing = 0xFFFFFFFF;

// Bytes between the position and the end of the payload (the limit, or the end of the stream
// when that comes first); negative when the position is already past it.
int64_t BytesLeft(TltldStream& stream, int64_t limit) {
  // Taking the smaller of limit and Size keeps readers inside both the payload and the written
  // bytes: limit 100, size 80 and position 76 give 4.
  return std::min(limit, stream.Size()) - stream.Position();
}

uint32_t PeekWord(TltldStream& stream) {
  // No bounds check here; each caller calls it only after BytesLeft shows at least four bytes.
  return LoadLe32(stream.Memory() + stream.Position());
}

}  // namespace

void EncodeExtended(long double value, uint8_t out[10]) {
  uint16_t sign = std::signbit(value) ? 0x8000 : 0;
  uint16_t exponent = 0;
  uint64_t mantissa = 0;
  if (std::isnan(value)) {
    exponent = 0x7FFF;
    mantissa = 0xC000000000000000ULL;
  } else if (std::isinf(value)) {
    exponent = 0x7FFF;
    mantissa = 0x8000000000000000ULL;
  } else if (value != 0) {
    int e = 0;
    // |value| = m * 2^e with m in [0.5, 1): the explicit integer bit of the extended format is
    // the top bit of m * 2^64.
    long double m = std::frexp(std::fabs(value), &e);
    // Scaling m by 2^64 puts its leading bit at bit 63: 1.0 gives m 0.5 and e 1, so the mantissa
    // is 0x8000000000000000 and the biased exponent is 16383.
    mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
    int biased = e - 1 + 16383;
    // Magnitudes too large for the exponent field become infinity, keeping the sign.
    if (biased >= 0x7FFF) {
      exponent = 0x7FFF;
      mantissa = 0x8000000000000000ULL;
    } else if (biased <= 0) {
      // Below the normal range the exponent stays 0 and the mantissa shifts right into a denormal;
      // a shift of 64 or more gives zero, because a 64-bit shift would be undefined.
      int shift = 1 - biased;
      mantissa = shift < 64 ? mantissa >> shift : 0;
    } else {
      exponent = static_cast<uint16_t>(biased);
    }
  }
  // Mantissa in bytes 0 to 7, then sign and exponent in bytes 8 and 9, little-endian.
  StoreLe64(out, mantissa);
  uint16_t top = sign | exponent;
  out[8] = static_cast<uint8_t>(top);
  out[9] = static_cast<uint8_t>(top >> 8);
}

namespace tld_detail {

void WriteCounted(TltldStream& stream, const void* bytes, size_t size) {
  // The largest length is one below the "nothing" marker.
  if (size >= kNothing) throw Error("Length value is too large");
  stream.WriteInt32(static_cast<uint32_t>(size));
  if (size > 0) stream.WriteBuffer(bytes, static_cast<int64_t>(size));
}

void WriteExtendedParam(TltldStream& stream, long double value) {
  uint8_t bytes[10];
  EncodeExtended(value, bytes);
  WriteCounted(stream, bytes, sizeof bytes);
}

}  // namespace tld_detail

void WriteIntParam(TltldStream& stream, int32_t value) {
  stream.WriteInt32(uint32_t{4});
  stream.WriteInt32(value);
}

void WriteBlobParam(TltldStream& stream, const void* data, uint32_t size) {
  if (data == nullptr) {
    stream.WriteInt32(kNothing);
    return;
  }
  tld_detail::WriteCounted(stream, data, size);
}

void WriteCountedParam(TltldStream& stream, const uint8_t* counted) {
  uint32_t length = counted ? LoadLe32(counted) : kNothing;
  if (length == kNothing) {
    stream.WriteInt32(kNothing);
    return;
  }
  stream.WriteBuffer(counted, int64_t{4} + length);
}

void WriteItemParam(TltldStream& stream, const uint8_t* item) {
  if (item == nullptr) {
    stream.WriteInt32(kNothing);
    return;
  }
  // The parameter length counts the tag and length words too, so it is checked against the marker
  // in 64 bits before narrowing.
  uint64_t total = uint64_t{8} + LoadLe32(item + 4);
  if (total >= kNothing) throw Error("Length value is too large");
  stream.WriteInt32(static_cast<uint32_t>(total));
  stream.WriteBuffer(item, static_cast<int64_t>(total));
}

bool ReadIntParam(TltldStream& stream, int64_t limit, int32_t& value) {
  // The length word must be exactly 4 and all eight bytes must lie before the limit; only then
  // does the position move.
  if (BytesLeft(stream, limit) < 8 || PeekWord(stream) != 4) return false;
  stream.Seek(4, SeekOrigin::Current);
  value = stream.ReadInt32();
  return true;
}

bool ReadInt64Param(TltldStream& stream, int64_t limit, int64_t& value) {
  if (BytesLeft(stream, limit) < 12) return false;
  value = stream.ReadCountedInt64();
  return true;
}

bool ReadBlobParam(TltldStream& stream, int64_t limit, const uint8_t*& data, uint32_t& size) {
  int64_t left = BytesLeft(stream, limit);
  if (left < 4) return false;
  uint32_t length = PeekWord(stream);
  if (length == kNothing) {
    stream.Seek(4, SeekOrigin::Current);
    data = nullptr;
    size = 0;
    return true;
  }
  // left is at least 4 here, so the subtraction cannot go negative; a length past the limit
  // returns false before anything moves.
  if (length > left - 4) return false;
  int64_t start = stream.Position() + 4;
  data = stream.Memory() + start;
  size = length;
  stream.SetPosition(start + length);
  return true;
}

bool ReadStrParam(TltldStream& stream, int64_t limit, std::string& value) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  if (!ReadBlobParam(stream, limit, data, size)) return false;
  if (data == nullptr)
    value.clear();
  else
    value.assign(reinterpret_cast<const char*>(data), size);
  return true;
}

bool ReadGuidParam(TltldStream& stream, int64_t limit, TGuid& value) {
  int64_t start = stream.Position();
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  if (!ReadBlobParam(stream, limit, data, size)) return false;
  // ReadBlobParam has already moved past the blob, so a wrong size rewinds to the start; the nil
  // length, which gives size 0, is refused the same way.
  if (size != value.bytes.size()) {
    stream.SetPosition(start);
    return false;
  }
  std::memcpy(value.bytes.data(), data, size);
  return true;
}

bool ReadWordParam(TltldStream& stream, int64_t limit, uint32_t& value) {
  if (BytesLeft(stream, limit) < 4) return false;
  uint32_t word = stream.ReadUInt32();
  // The nothing marker reads as 0, so an absent word and a zero word look alike to the caller.
  value = word == kNothing ? 0 : word;
  return true;
}

}  // namespace quillon

/*
 * Implements the fixed-width tag-length writer and its little-endian readers on top of
 * TMemoryStream. Each item writer checks tag and length against kTldWidthMax for the configured
 * widths before its first WriteField, so a throw leaves nothing half-written. WriteField stores a
 * full 32-bit word and writes only its low bytes. The readers record where they started and go
 * back there before throwing.
 */
#include "foundation/tld_stream.h"

#include <cstring>

#include "foundation/error.h"
#include "foundation/little_endian.h"

namespace quillon {

TltldStream::TltldStream(uint8_t tag_width, uint8_t length_width)
    : tag_width_(tag_width), length_width_(length_width) {
  // Checking the widths here protects every later kTldWidthMax lookup, since a width above 4 would
  // index past its five entries.
  if (tag_width > 4 || length_width > 4) throw Error("Invalid tag or length width");
}

void TltldStream::CheckTag(uint32_t tag) const {
  if (tag > kTldWidthMax[tag_width_]) throw Error("Tag value is too large");
}

void TltldStream::CheckLength(uint64_t length) const {
  if (length > kTldWidthMax[length_width_]) throw Error("Length value is too large");
}

void TltldStream::WriteField(uint32_t value, uint8_t width) {
  uint8_t bytes[4];
  StoreLe32(bytes, value);
  // Little-endian order puts the low bytes first, so writing only width bytes keeps the low part;
  // width 0 writes nothing.
  WriteBuffer(bytes, width);
}

void TltldStream::WriteTag(uint32_t tag) {
  CheckTag(tag);
  WriteField(tag, tag_width_);
}

void TltldStream::WriteLength(uint32_t length) {
  CheckLength(length);
  WriteField(length, length_width_);
}

void TltldStream::WriteInt32(int32_t value) {
  WriteInt32(static_cast<uint32_t>(value));
}

void TltldStream::WriteInt32(uint32_t value) {
  WriteField(value, 4);
}

void TltldStream::WriteIntItem(uint32_t tag, int32_t value, uint32_t size) {
  CheckTag(tag);
  CheckLength(size);
  // A 32-bit value has no bytes beyond the fourth to write.
  if (size > 4) throw Error("Length value is too large");
  WriteField(tag, tag_width_);
  WriteField(size, length_width_);
  uint8_t bytes[4];
  StoreLe32(bytes, static_cast<uint32_t>(value));
  WriteBuffer(bytes, size);
}

void TltldStream::WriteInt64Item(uint32_t tag, int64_t value) {
  CheckTag(tag);
  CheckLength(8);
  WriteField(tag, tag_width_);
  WriteField(8, length_width_);
  uint8_t bytes[8];
  StoreLe64(bytes, static_cast<uint64_t>(value));
  WriteBuffer(bytes, 8);
}

void TltldStream::WriteStrItem(uint32_t tag, std::string_view text) {
  CheckTag(tag);
  CheckLength(text.size());
  WriteField(tag, tag_width_);
  WriteField(static_cast<uint32_t>(text.size()), length_width_);
  if (!text.empty()) WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

uint32_t TltldStream::ReadUInt32() {
  uint8_t bytes[4];
  int64_t start = Position();
  if (!ReadBuffer(bytes, 4)) {
    SetPosition(start);
    throw Error("Stream read error");
  }
  return LoadLe32(bytes);
}

int32_t TltldStream::ReadInt32() {
  return static_cast<int32_t>(ReadUInt32());
}

int64_t TltldStream::ReadCountedInt64() {
  int64_t start = Position();
  uint8_t bytes[8] = {};
  if (!ReadBuffer(bytes, length_width_)) {
    SetPosition(start);
    throw Error("Stream read error");
  }
  uint32_t raw = LoadLe32(bytes);
  // A full-width length is a signed word: 0xFFFFFFFF is -1.
  int64_t length = length_width_ == 4 ? static_cast<int64_t>(static_cast<int32_t>(raw)) : raw;
  if (length < 0 || length > 8) {
    SetPosition(start);
    throw Error("Invalid length value");
  }
  // Zeroing again drops the length bytes, so a shorter value is zero-extended: length 2 with bytes
  // 34 12 gives 0x1234.
  std::memset(bytes, 0, sizeof bytes);
  if (!ReadBuffer(bytes, length)) {
    SetPosition(start);
    throw Error("Stream read error");
  }
  return static_cast<int64_t>(LoadLe64(bytes));
}

}  // namespace quillon

#pragma once
// The tag-length stream: a memory stream that writes tagged items (tag, length, value) with tag
// and length fields of a fixed width, little-endian. Every check happens before anything is
// written, so a refused item leaves the stream unchanged.

#include <cstdint>
#include <string_view>

#include "foundation/stream.h"

namespace quillon {

// The largest value a tag or length field of each width (0 to 4 bytes) can carry.
inline constexpr uint32_t kTldWidthMax[5] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};

class TltldStream : public TMemoryStream {
 public:
  // Widths are 0 to 4 bytes; records and requests use 4 and 4.
  explicit TltldStream(uint8_t tag_width = 4, uint8_t length_width = 4);

  uint8_t TagWidth() const { return tag_width_; }
  uint8_t LengthWidth() const { return length_width_; }

  // Writes the low TagWidth bytes; raises "Tag value is too large" when the tag does not fit.
  void WriteTag(uint32_t tag);
  // Writes the low LengthWidth bytes; raises "Length value is too large" when it does not fit.
  void WriteLength(uint32_t length);
  // A raw 32-bit word, no tag and no length.
  void WriteInt32(int32_t value);
  void WriteInt32(uint32_t value);

  // Tag, the length `size` and the low `size` bytes of the value (size 0 to 4; callers pass 4).
  void WriteIntItem(uint32_t tag, int32_t value, uint32_t size = 4);
  // Tag, the length 8 and the eight bytes of the value.
  void WriteInt64Item(uint32_t tag, int64_t value);
  // Tag, the byte length of the text and its bytes without terminator.
  void WriteStrItem(uint32_t tag, std::string_view text);

  // Four bytes at the position; raise "Stream read error" when fewer remain.
  uint32_t ReadUInt32();
  int32_t ReadInt32();
  // A length of LengthWidth bytes, then that many value bytes (at most 8) as the low bytes of
  // a zeroed 64-bit value. Raises "Invalid length value" for a length below 0 or above 8 and
  // "Stream read error" for missing bytes; the position is then unchanged.
  int64_t ReadCountedInt64();

 private:
  void CheckTag(uint32_t tag) const;
  void CheckLength(uint64_t length) const;
  void WriteField(uint32_t value, uint8_t width);

  uint8_t tag_width_;
  uint8_t length_width_;
};

}  // namespace quillon

#pragma once
// Record blocks: a 32-bit size word N, then N bytes of tagged items (4-byte tag, 4-byte length,
// value), one after another without padding. An empty block is the single word 0. A tag of 0
// ends the items even when bytes remain. Blocks arrive from drivers and from the network, so
// every walk is bounded by N and by the bytes actually present.

#include <cstddef>
#include <cstdint>

namespace quillon {

inline constexpr size_t kTldItemHeaderSize = 8;

struct TltldItem {
  uint32_t tag = 0;
  uint32_t length = 0;
  const uint8_t* value = nullptr;
  // Offset of the item's tag from the start of the item area.
  size_t offset = 0;
};

// Walks the items of an item area of `size` bytes from the first.
class TltldItemReader {
 public:
  TltldItemReader(const uint8_t* items, size_t size) : items_(items), size_(size) {}

  // The next item; false at the end of the items: the end of the area, an item with tag 0, or
  // an item whose header or value runs past the area (Malformed() then tells).
  bool Next(TltldItem& item);
  bool Malformed() const { return malformed_; }
  // Where the walk stands: after a false Next, the end of the usable items.
  size_t Offset() const { return offset_; }

 private:
  const uint8_t* items_;
  size_t size_;
  size_t offset_ = 0;
  bool done_ = false;
  bool malformed_ = false;
};

// True when `available` bytes hold the whole block (size word and N bytes) and its items up to
// the end or up to a tag-0 item lie within N.
bool ValidateRecordBlock(const uint8_t* data, size_t available);

}  // namespace quillon

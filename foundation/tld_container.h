#pragma once
// One record block held in a buffer the container owns, with field lookup and editing. Item
// order carries no meaning: a field whose length changes moves to the end of the items.
// Lookups stop at the end of the usable items (the size word, a tag-0 item, or an item that runs
// past the block), so a damaged block reads as one that ends early.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/tld_block.h"

namespace quillon {

class TltldContainer {
 public:
  // The empty block (N = 0).
  TltldContainer();
  // A copy of the block at `block`, whose buffer holds `available` bytes; nullptr gives the
  // empty block. Raises "Record block is truncated" when the buffer is shorter than the size
  // word plus N.
  TltldContainer(const uint8_t* block, size_t available);

  // The block (size word, then the items); valid until the next change.
  const uint8_t* Data() const { return block_.data(); }
  // Bytes of the whole block: N + 4.
  size_t Size() const { return block_.size(); }

  // Offset of the first item with the tag, from the end of the size word; -1 when absent.
  int64_t FindTag(uint32_t tag) const;
  // The counted value (length word, then value) of the first item with the tag, or nullptr.
  const uint8_t* GetField(uint32_t tag) const;
  // Stores the value under the tag: in place when the first item with the tag has the same
  // length; otherwise that item goes and the new one is added after the last usable item.
  // Further items with the same tag are removed, so the block then holds the tag once. `bytes`
  // may point into this block; nullptr stores `size` zero bytes. Raises
  // "Invalid tag value" for tag 0 (it would end the block) and "Length value is too large" when
  // the block would outgrow its 32-bit size word; the block is then unchanged.
  void SetField(uint32_t tag, uint32_t size, const void* bytes);
  // Removes the item at the offset; false, and nothing changes, when no whole item starts there.
  bool DeleteItem(int64_t offset);

 private:
  uint32_t ItemAreaSize() const;
  void SetItemAreaSize(uint32_t n);
  // Every usable item with the tag, and the end of the usable items.
  std::vector<TltldItem> Occurrences(uint32_t tag, size_t& end) const;

  std::vector<uint8_t> block_;
};

}  // namespace quillon

#include "foundation/tld_container.h"

#include <cstring>

#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "foundation/tld_block.h"

namespace quillon {

TltldContainer::TltldContainer() : block_(4, 0) {}

TltldContainer::TltldContainer(const uint8_t* block, size_t available) : block_(4, 0) {
  if (block == nullptr) return;
  if (available < 4 || LoadLe32(block) > available - 4) throw Error("Record block is truncated");
  block_.assign(block, block + 4 + LoadLe32(block));
}

uint32_t TltldContainer::ItemAreaSize() const {
  return LoadLe32(block_.data());
}

void TltldContainer::SetItemAreaSize(uint32_t n) {
  StoreLe32(block_.data(), n);
}

std::vector<TltldItem> TltldContainer::Occurrences(uint32_t tag, size_t& end) const {
  TltldItemReader reader(block_.data() + 4, ItemAreaSize());
  TltldItem item;
  std::vector<TltldItem> found;
  while (reader.Next(item)) {
    if (item.tag == tag) found.push_back(item);
  }
  end = reader.Offset();
  return found;
}

int64_t TltldContainer::FindTag(uint32_t tag) const {
  if (tag == 0) return -1;
  TltldItemReader reader(block_.data() + 4, ItemAreaSize());
  TltldItem item;
  while (reader.Next(item)) {
    if (item.tag == tag) return static_cast<int64_t>(item.offset);
  }
  return -1;
}

const uint8_t* TltldContainer::GetField(uint32_t tag) const {
  int64_t offset = FindTag(tag);
  if (offset < 0) return nullptr;
  return block_.data() + 4 + offset + 4;
}

void TltldContainer::SetField(uint32_t tag, uint32_t size, const void* bytes) {
  if (tag == 0) throw Error("Invalid tag value");
  // The new item is built first: `bytes` may point into this block, which moves below.
  std::vector<uint8_t> item(kTldItemHeaderSize + size_t{size}, 0);
  StoreLe32(item.data(), tag);
  StoreLe32(item.data() + 4, size);
  if (size > 0 && bytes) std::memcpy(item.data() + kTldItemHeaderSize, bytes, size);

  size_t end = 0;
  std::vector<TltldItem> found = Occurrences(tag, end);
  // Later occurrences of the tag are stale copies that a reader taking the last one would see;
  // after a change the block holds the tag once.
  bool in_place = !found.empty() && found.front().length == size;
  uint64_t removed = 0;
  for (size_t i = in_place ? 1 : 0; i < found.size(); ++i)
    removed += kTldItemHeaderSize + found[i].length;
  uint64_t grown = uint64_t{ItemAreaSize()} - removed;
  if (!in_place) grown += item.size();
  if (grown > 0xFFFFFFFF - 4) throw Error("Length value is too large");

  for (size_t i = found.size(); i-- > (in_place ? 1 : 0);) DeleteItem(found[i].offset);
  end -= removed;
  if (in_place) {
    std::memcpy(block_.data() + 4 + found.front().offset, item.data(), item.size());
    return;
  }
  // The new item goes after the last usable item, before any tag-0 item or damaged tail, so
  // that lookups reach it; the bytes after it are kept as they were.
  block_.insert(block_.begin() + 4 + static_cast<ptrdiff_t>(end), item.begin(), item.end());
  SetItemAreaSize(static_cast<uint32_t>(grown));
}

bool TltldContainer::DeleteItem(int64_t offset) {
  uint32_t n = ItemAreaSize();
  if (offset < 0 || static_cast<uint64_t>(offset) + kTldItemHeaderSize > n) return false;
  const uint8_t* item = block_.data() + 4 + offset;
  uint64_t length = LoadLe32(item + 4);
  uint64_t item_size = kTldItemHeaderSize + length;
  if (static_cast<uint64_t>(offset) + item_size > n) return false;
  auto first = block_.begin() + 4 + static_cast<ptrdiff_t>(offset);
  block_.erase(first, first + static_cast<ptrdiff_t>(item_size));
  SetItemAreaSize(static_cast<uint32_t>(n - item_size));
  return true;
}

}  // namespace quillon

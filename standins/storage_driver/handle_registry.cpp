/*
 * Implements the slot table behind driver handles and the record block copy that a record object
 * keeps. Add fills a freed or new slot and raises its use count; Lookup accepts a handle only
 * while that count matches, so Remove and Clear can free slots for later Adds.
 */
#include "handle_registry.h"

#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "foundation/tld_block.h"

namespace quillon::sqldrv {

static_assert(sizeof(QHandle) == 8, "a handle carries a 32-bit slot index and a 32-bit use count");

QHandle HandleRegistry::Add(std::unique_ptr<HandleObject> object) {
  uint32_t index;
  if (free_.empty()) {
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  } else {
    index = free_.back();
    free_.pop_back();
  }
  Slot& slot = slots_[index];
  // A slot taken 2^32 times would give a number out again; it is retired instead.
  if (++slot.uses == 0) return Add(std::move(object));
  slot.object = std::move(object);
  ++live_;
  // The first Add uses slot 0 with count 1, giving 0x100000000; after Remove, the next Add gives
  // 0x200000000, and the old handle no longer matches.
  return static_cast<QHandle>(uint64_t{slot.uses} << 32 | index);
}

std::unique_ptr<HandleObject> HandleRegistry::Remove(QHandle handle) {
  if (Lookup(handle) == nullptr) return nullptr;
  const auto index = static_cast<uint32_t>(static_cast<uint64_t>(handle) & 0xFFFFFFFFu);
  std::unique_ptr<HandleObject> object = std::move(slots_[index].object);
  free_.push_back(index);
  --live_;
  return object;
}

void HandleRegistry::Clear() {
  free_.clear();
  for (uint32_t index = 0; index < slots_.size(); ++index) {
    slots_[index].object.reset();
    free_.push_back(index);
  }
  live_ = 0;
}

void RecordBlock::Assign(const uint8_t* block, size_t available) {
  // available < 4 is tested first so that available - 4 cannot wrap; with 10 bytes a size word of
  // 6 is accepted and 7 is refused.
  if (block == nullptr || available < 4 || LoadLe32(block) > available - 4)
    throw Error("Record block is truncated");
  bytes_.assign(block, block + 4 + LoadLe32(block));
}

const uint8_t* RecordBlock::GetField(uint32_t tag) const {
  if (tag == 0) return nullptr;
  TltldItemReader reader(bytes_.data() + 4, bytes_.size() - 4);
  TltldItem item;
  while (reader.Next(item)) {
    // Skips the size word and the item's tag, pointing at its length word.
    if (item.tag == tag) return bytes_.data() + 4 + item.offset + 4;
  }
  return nullptr;
}

}  // namespace quillon::sqldrv

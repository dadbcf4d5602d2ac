#pragma once
// Reading what callers hand to the driver: record blocks, counted values and tagged items. The
// driver sees only a pointer, so the size words are trusted to describe bytes that exist; within
// that, every item is checked to lie inside its block, and sizes beyond what the store can hold
// are refused before anything is read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/tld_container.h"

namespace quillon::sqldrv {

// The largest value the store keeps (SQLite's default limit on one value).
inline constexpr uint32_t kMaxValueSize = 1'000'000'000;
// The largest key, parameter block or searched value taken from a caller.
inline constexpr uint32_t kMaxKeySize = 1 << 20;

// Copies a caller's record block into `out` as a clean block: the first item of each tag, in
// their order, up to the end of the items or a tag-0 item. Returns false with a reason when the
// block is missing, too large, or has an item running past its size word.
bool ReadInputBlock(const uint8_t* block, TltldContainer& out, std::string& error);

// The bytes of a caller's counted value: empty for nullptr or the length -1; nullopt when the
// length exceeds `limit`.
std::optional<std::string_view> ReadCounted(const uint8_t* counted, uint32_t limit = kMaxKeySize);

struct InputItem {
  uint32_t tag = 0;
  std::string_view value;
};

// A caller's tagged item (tag, length, value); nullopt for nullptr, tag 0 or a length above the
// limit.
std::optional<InputItem> ReadInputItem(const uint8_t* item);

// The value of the first item with the tag in a clean block.
std::optional<std::string_view> FieldValue(const TltldContainer& block, uint32_t tag);
// The value when it is exactly four bytes.
std::optional<int32_t> FieldInt(const TltldContainer& block, uint32_t tag);

}  // namespace quillon::sqldrv

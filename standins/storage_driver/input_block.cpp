/*
 * Checks and copies what callers hand to the driver by pointer. ReadInputBlock rebuilds a caller's
 * record block as a clean container and gives a reason when it refuses one. ReadCounted and
 * ReadInputItem bound a single counted value or tagged item, and FieldValue and FieldInt read
 * values back out of a clean block.
 */
#include "input_block.h"

#include "foundation/little_endian.h"
#include "foundation/tld_block.h"

namespace quillon::sqldrv {

namespace {

constexpr uint32_t kNothing = 0xFFFFFFFF;

}  // namespace

bool ReadInputBlock(const uint8_t* block, TltldContainer& out, std::string& error) {
  if (block == nullptr) {
    error = "no record block";
    return false;
  }
  uint32_t size = LoadLe32(block);
  // The size is refused here, before any item is read.
  if (size > kMaxValueSize) {
    error = "record block size " + std::to_string(size) + " is beyond the store's limit";
    return false;
  }
  TltldItemReader reader(block + 4, size);
  TltldContainer clean;
  TltldItem item;
  while (reader.Next(item)) {
    // A later item whose tag is already kept is skipped, so the first one wins.
    if (clean.FindTag(item.tag) < 0) clean.SetField(item.tag, item.length, item.value);
  }
  if (reader.Malformed()) {
    error = "record block is malformed: the item at offset " + std::to_string(reader.Offset()) +
            " runs past its size word " + std::to_string(size);
    return false;
  }
  // out changes only on success; on any refusal it keeps what it held.
  out = std::move(clean);
  return true;
}

std::optional<std::string_view> ReadCounted(const uint8_t* counted, uint32_t limit) {
  if (counted == nullptr) return std::string_view();
  uint32_t length = LoadLe32(counted);
  // The length word 0xFFFFFFFF counts as absent and reads as empty instead of being checked
  // against limit.
  if (length == kNothing) return std::string_view();
  if (length > limit) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(counted + 4), length);
}

std::optional<InputItem> ReadInputItem(const uint8_t* item) {
  if (item == nullptr) return std::nullopt;
  uint32_t tag = LoadLe32(item);
  uint32_t length = LoadLe32(item + 4);
  if (tag == 0 || length > kMaxKeySize) return std::nullopt;
  return InputItem{tag, std::string_view(reinterpret_cast<const char*>(item + 8), length)};
}

std::optional<std::string_view> FieldValue(const TltldContainer& block, uint32_t tag) {
  const uint8_t* field = block.GetField(tag);
  if (field == nullptr) return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(field + 4), LoadLe32(field));
}

std::optional<int32_t> FieldInt(const TltldContainer& block, uint32_t tag) {
  auto value = FieldValue(block, tag);
  // A value of any other size, such as 2 bytes, gives nullopt and not a partial number.
  if (!value || value->size() != 4) return std::nullopt;
  return static_cast<int32_t>(LoadLe32(reinterpret_cast<const uint8_t*>(value->data())));
}

}  // namespace quillon::sqldrv

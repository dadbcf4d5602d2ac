/*
 * Encodes and decodes fixed binary field values as runs of little-endian 32-bit words. Readers
 * walk the byte vector in whole entries and stop at the last complete one. Writers append entries
 * in order, so a write followed by a read returns the same list.
 */
#include "model/field_codecs.h"

#include <algorithm>

#include "foundation/little_endian.h"

namespace quillon {

namespace {

void AppendLe32(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[4];
  StoreLe32(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

}  // namespace

TQuota ReadQuota(const std::vector<uint8_t>& value) {
  TQuota quota;
  const size_t words = std::min<size_t>(value.size() / 4, quota.words.size());
  // For example, 10 bytes give 2 words; words 2 to 7 stay 0, and bytes past 32 are ignored.
  for (size_t i = 0; i < words; ++i) quota.words[i] = LoadLe32(value.data() + 4 * i);
  return quota;
}

std::vector<uint8_t> QuotaBytes(const TQuota& quota) {
  std::vector<uint8_t> bytes;
  // Always writes all eight words, 32 bytes.
  for (uint32_t word : quota.words) AppendLe32(bytes, word);
  return bytes;
}

std::vector<int32_t> ReadNumberList(const std::vector<uint8_t>& value) {
  std::vector<int32_t> numbers;
  // The condition drops a tail of 1 to 3 bytes, so 9 bytes yield 2 numbers.
  for (size_t at = 0; at + 4 <= value.size(); at += 4) {
    numbers.push_back(static_cast<int32_t>(LoadLe32(value.data() + at)));
  }
  return numbers;
}

std::vector<uint8_t> NumberListBytes(const std::vector<int32_t>& numbers) {
  std::vector<uint8_t> bytes;
  for (int32_t number : numbers) AppendLe32(bytes, static_cast<uint32_t>(number));
  return bytes;
}

std::vector<TGroupAccess> ReadGroupAccessList(const std::vector<uint8_t>& value) {
  std::vector<TGroupAccess> list;
  // Each entry is the group followed by the access, so 20 bytes yield 2 pairs.
  for (size_t at = 0; at + 8 <= value.size(); at += 8) {
    list.push_back({static_cast<int32_t>(LoadLe32(value.data() + at)),
                    static_cast<int32_t>(LoadLe32(value.data() + at + 4))});
  }
  return list;
}

std::vector<uint8_t> GroupAccessListBytes(const std::vector<TGroupAccess>& list) {
  std::vector<uint8_t> bytes;
  for (const TGroupAccess& entry : list) {
    AppendLe32(bytes, static_cast<uint32_t>(entry.group));
    AppendLe32(bytes, static_cast<uint32_t>(entry.access));
  }
  return bytes;
}

}  // namespace quillon

/*
 * Walks a record block's tagged items, checking each header and then each value against the bytes
 * left before handing the item out. ValidateRecordBlock bounds the size word by the buffer, then
 * runs a reader to its end and asks whether it stopped cleanly.
 */
#include "foundation/tld_block.h"

#include "foundation/little_endian.h"

namespace quillon {

bool TltldItemReader::Next(TltldItem& item) {
  if (done_) return false;
  size_t left = size_ - offset_;
  if (left == 0) {
    done_ = true;
    return false;
  }
  if (left < kTldItemHeaderSize) {
    done_ = malformed_ = true;
    return false;
  }
  const uint8_t* header = items_ + offset_;
  uint32_t tag = LoadLe32(header);
  if (tag == 0) {
    done_ = true;
    return false;
  }
  uint32_t length = LoadLe32(header + 4);
  // Subtracting from left cannot overflow: with 20 bytes left, 12 remain for the value, so length
  // 13 is malformed.
  if (length > left - kTldItemHeaderSize) {
    done_ = malformed_ = true;
    return false;
  }
  item.tag = tag;
  item.length = length;
  item.value = header + kTldItemHeaderSize;
  item.offset = offset_;
  offset_ += kTldItemHeaderSize + length;
  return true;
}

bool ValidateRecordBlock(const uint8_t* data, size_t available) {
  if (data == nullptr || available < 4) return false;
  uint32_t n = LoadLe32(data);
  if (n > available - 4) return false;
  TltldItemReader reader(data + 4, n);
  TltldItem item;
  while (reader.Next(item)) {
  }
  return !reader.Malformed();
}

}  // namespace quillon

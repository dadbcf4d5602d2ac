/*
 * Builds a record block as a four-byte length prefix followed by tagged items. The items are
 * appended through chained calls, and Finish closes the block by filling in the length.
 */
#include "block_writer.h"

#include "foundation/little_endian.h"

namespace quillon::demo {

BlockWriter::BlockWriter() {
  // Placeholder for the length prefix. Finish overwrites these four bytes, so this must stay the
  // first write.
  stream_.WriteInt32(uint32_t{0});
}

BlockWriter& BlockWriter::Str(uint32_t tag, std::string_view text) {
  stream_.WriteStrItem(tag, text);
  return *this;
}

BlockWriter& BlockWriter::Int(uint32_t tag, int32_t value) {
  stream_.WriteIntItem(tag, value, 4);
  return *this;
}

BlockWriter& BlockWriter::Int64(uint32_t tag, int64_t value) {
  stream_.WriteInt64Item(tag, value);
  return *this;
}

BlockWriter& BlockWriter::Bytes(uint32_t tag, const void* data, size_t size) {
  stream_.WriteTag(tag);
  stream_.WriteLength(static_cast<uint32_t>(size));
  if (size > 0) stream_.WriteBuffer(data, static_cast<int64_t>(size));
  return *this;
}

BlockWriter& BlockWriter::Words(uint32_t tag, const std::vector<int32_t>& words) {
  // Each word becomes four little-endian bytes, so three words give a 12-byte item.
  std::vector<uint8_t> bytes(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i)
    StoreLe32(bytes.data() + 4 * i, static_cast<uint32_t>(words[i]));
  return Bytes(tag, bytes.data(), bytes.size());
}

std::vector<uint8_t> BlockWriter::Finish() {
  std::vector<uint8_t> block(stream_.Memory(), stream_.Memory() + stream_.Size());
  // The prefix counts only the bytes after itself: a 20-byte block stores 16.
  StoreLe32(block.data(), static_cast<uint32_t>(block.size() - 4));
  return block;
}

}  // namespace quillon::demo

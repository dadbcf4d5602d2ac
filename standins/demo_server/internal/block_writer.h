#pragma once
// Builds a record block the way the console does: a placeholder size word, the tagged items,
// then the size word patched with the final size minus 4.

#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/tld_stream.h"

namespace quillon::demo {

class BlockWriter {
 public:
  BlockWriter();
  BlockWriter& Str(uint32_t tag, std::string_view text);
  BlockWriter& Int(uint32_t tag, int32_t value);
  BlockWriter& Int64(uint32_t tag, int64_t value);
  // A binary value: 32-bit words, GUIDs, blocks of counters.
  BlockWriter& Bytes(uint32_t tag, const void* data, size_t size);
  BlockWriter& Words(uint32_t tag, const std::vector<int32_t>& words);
  // The block; the writer is spent.
  std::vector<uint8_t> Finish();

 private:
  TltldStream stream_;
};

}  // namespace quillon::demo

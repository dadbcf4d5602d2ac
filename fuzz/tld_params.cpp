// Reads the input as a parameter-list payload with a sequence of readers chosen by its first
// bytes, and walks it as a record block: validation, lookups and edits on a copy. Any read past
// the limit, a position that moves on a refused read, or a field that cannot be found again
// after it was set is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/counted_value.h"
#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "foundation/tld_block.h"
#include "foundation/tld_container.h"
#include "foundation/tld_params.h"
#include "testsupport/fuzz_check.h"

namespace {

using namespace quillon;

using quillon::testing::Check;

// Byte 0: number of reads; byte 1: how far the limit lies from the payload's end; bytes 2 to
// 2 + reads: the reader of each step; the rest is the payload.
void RunReaders(const uint8_t* data, size_t size) {
  if (size < 2) return;
  size_t reads = data[0] % 32;
  int64_t limit_shift = static_cast<int64_t>(data[1]) - 128;
  data += 2;
  size -= 2;
  if (reads > size) reads = size;
  const uint8_t* steps = data;
  data += reads;
  size -= reads;

  TltldStream stream;
  if (size > 0) stream.WriteBuffer(data, static_cast<int64_t>(size));
  stream.SetPosition(0);
  int64_t limit = static_cast<int64_t>(size) + limit_shift / 16;
  if (limit < 0) limit = 0;
  int64_t end = std::min<int64_t>(limit, stream.Size());

  for (size_t i = 0; i < reads; ++i) {
    int64_t before = stream.Position();
    bool ok = false;
    try {
      switch (steps[i] % 6) {
        case 0: {
          int32_t v;
          ok = ReadIntParam(stream, limit, v);
          break;
        }
        case 1: {
          int64_t v;
          ok = ReadInt64Param(stream, limit, v);
          break;
        }
        case 2: {
          std::string v;
          ok = ReadStrParam(stream, limit, v);
          Check(!ok || v.size() <= static_cast<size_t>(end - before));
          break;
        }
        case 3: {
          const uint8_t* blob = nullptr;
          uint32_t blob_size = 0;
          ok = ReadBlobParam(stream, limit, blob, blob_size);
          if (ok && blob) {
            Check(blob >= stream.Memory() && blob + blob_size <= stream.Memory() + end);
            volatile uint8_t sink = 0;
            for (uint32_t k = 0; k < blob_size; ++k) sink = sink ^ blob[k];
          }
          break;
        }
        case 4: {
          TGuid v;
          ok = ReadGuidParam(stream, limit, v);
          break;
        }
        case 5: {
          uint32_t v;
          ok = ReadWordParam(stream, limit, v);
          break;
        }
      }
    } catch (const Error&) {
      // Only the 64-bit reader raises, for a bad length; the position stays.
      ok = false;
    }
    if (ok)
      Check(stream.Position() > before && stream.Position() <= end);
    else
      Check(stream.Position() == before);
  }
}

void WalkBlock(const uint8_t* data, size_t size) {
  bool valid = ValidateRecordBlock(data, size);
  TltldContainer block;
  try {
    block = TltldContainer(data, size);
  } catch (const Error&) {
    Check(!valid);
    return;
  }
  const uint32_t tags[] = {1, 2, 3, size > 4 ? data[4] : 7u, 0xFFFFFFFF};
  for (uint32_t tag : tags) {
    int64_t offset = block.FindTag(tag);
    const uint8_t* field = block.GetField(tag);
    Check((offset < 0) == (field == nullptr));
    if (field) {
      uint32_t length = LoadLe32(field);
      Check(field + 4 + length <= block.Data() + block.Size());
      (void)CountedToStr(field);
      (void)CountedToInt64(field);
    }
  }

  TltldContainer copy = block;
  uint32_t tag = size > 4 ? (data[4] % 8) + 1 : 1;
  const char value[] = "fuzz";
  copy.SetField(tag, 4, value);
  const uint8_t* field = copy.GetField(tag);
  Check(field != nullptr && LoadLe32(field) == 4 && std::memcmp(field + 4, value, 4) == 0);
  copy.SetField(tag, 1, value);
  field = copy.GetField(tag);
  Check(field != nullptr && LoadLe32(field) == 1);
  Check(copy.DeleteItem(copy.FindTag(tag)));
  Check(copy.FindTag(tag) < 0);
  Check(LoadLe32(copy.Data()) + 4 == copy.Size());
  // The edited copy stays well formed whenever the original was.
  if (valid) Check(ValidateRecordBlock(copy.Data(), copy.Size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RunReaders(data, size);
  WalkBlock(data, size);
  return 0;
}

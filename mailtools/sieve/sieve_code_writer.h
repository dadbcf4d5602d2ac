#pragma once
// Writes byte code straight to the output stream. Forward jumps are left as 4-byte placeholders
// chained into jump lists through the output itself (each placeholder holds the offset of the
// previous one of its list, 0 ends the chain) and patched once their target is known.

#include <cstdint>
#include <string_view>

#include "foundation/stream.h"

namespace quillon::sieve {

// The placeholders that are to jump to one place, by the offset of the last one; 0 is empty.
struct TJumpList {
  int64_t last = 0;
};

class TSieveCodeWriter {
 public:
  // Writes from the stream's current position on.
  explicit TSieveCodeWriter(TStream& output);

  void Byte(uint8_t value);
  void Number(uint32_t value);
  // A length byte and the bytes, or the long form for 254 bytes and more.
  void String(std::string_view text);

  // Writes a placeholder that joins the list.
  void AddJump(TJumpList& list);
  // Makes every placeholder of the list jump to the current end of the code; the list is empty
  // afterwards.
  void Patch(TJumpList& list);
  // Moves the placeholders of from into into.
  void Append(TJumpList& from, TJumpList& into);

  // The offset of the end of the code.
  int64_t End() const { return end_; }

 private:
  void Write(const void* data, int64_t size);
  int64_t Link(int64_t offset);
  uint32_t ReadBack(int64_t offset);
  void WriteBack(int64_t offset, uint32_t value);
  void Restore();

  TStream& output_;
  int64_t start_;
  int64_t end_;
};

}  // namespace quillon::sieve

#pragma once
// A window onto part of another stream. The window's position is the underlying stream's
// position relative to the window start; reads and writes are cut to the window, and Seek first
// brings the underlying position back into the window when someone else moved it outside.

#include <cstdint>

#include "foundation/stream.h"

namespace quillon {

class TPartialStream : public TStream {
 public:
  // The underlying stream must outlive the window. The window's own position starts at 0.
  TPartialStream(TStream& stream, int64_t start, int64_t length);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // Begin: offset clamped to 0 .. length; End: to -length .. 0; Current: so that the new
  // position stays in the window. Returns the new position, clamped to 0 .. length.
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t GetSize() override { return length_; }
  // The window's extent is fixed: always false.
  bool SetSize(int64_t size) override;

 private:
  // The position inside the window after moving the underlying stream into it.
  int64_t Enter();

  TStream& stream_;
  int64_t start_;
  int64_t length_;
};

}  // namespace quillon

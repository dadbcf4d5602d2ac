#pragma once
// A window onto part of another stream: positions are relative to the window's start and reads
// and writes stop at its end.

#include <cstdint>

#include "foundation/stream.h"

namespace quillon {

class TPartStream : public TStream {
 public:
  // The underlying stream must outlive the window.
  TPartStream(TStream& stream, int64_t start, int64_t length);

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // Keeps the position inside 0 .. length.
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t GetSize() override { return length_; }
  // The window's extent is fixed: always false.
  bool SetSize(int64_t size) override;

 private:
  // Positions the underlying stream and returns how many of count bytes fit in the window.
  int64_t Prepare(int64_t count);

  TStream& stream_;
  int64_t start_;
  int64_t length_;
  int64_t position_ = 0;
};

}  // namespace quillon

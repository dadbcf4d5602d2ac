#pragma once
// The writer and the checked reader of the container stream form. All integers are 32-bit (or
// 64-bit) little-endian. The reader treats the stream as outside bytes: every read is checked
// against the end of the stream, every count against what the rest of the stream can hold, and
// any failure raises TContainerStreamError, which TDataContainer::LoadFromStream turns into a
// refusal that leaves the target container as it was.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error.h"

namespace quillon {

class TStream;

class TContainerStreamError : public Error {
 public:
  using Error::Error;
};

class TContainerWriter {
 public:
  explicit TContainerWriter(TStream& stream) : stream_(stream) {}

  // Each raises StreamError when the stream takes fewer bytes than given.
  void WriteByte(uint8_t value);
  void WriteInt32(int32_t value);
  void WriteUInt32(uint32_t value);
  void WriteInt64(int64_t value);
  void WriteDouble(double value);
  void WriteBytes(const void* data, int64_t count);
  // A 32-bit byte count followed by the bytes.
  void WriteString(std::string_view text);
  // What write writes, preceded by its 32-bit length, so a reader can step over what it does
  // not understand.
  void WriteBlock(const std::function<void(TContainerWriter&)>& write);

 private:
  TStream& stream_;
};

class TContainerReader {
 public:
  // Reads from the stream's current position up to its size at the time of construction.
  explicit TContainerReader(TStream& stream);

  uint8_t ReadByte();
  int32_t ReadInt32();
  uint32_t ReadUInt32();
  int64_t ReadInt64();
  double ReadDouble();
  std::vector<uint8_t> ReadBytes(int64_t count);
  // A 32-bit byte count followed by the bytes.
  std::string ReadString();
  // A 32-bit count of items that take at least min_item_size bytes each (at least 1); a negative
  // count, or more items than the rest of the stream can hold, is refused.
  int32_t ReadCount(int64_t min_item_size, std::string_view what);

  int64_t Remaining() const { return end_ - position_; }

  // Reads a block of WriteBlock and runs read on a reader over it, one nesting level deeper.
  // Bytes of the block that read leaves are skipped.
  void ReadBlock(const std::function<void(TContainerReader&)>& read);

  // Nesting of containers inside containers; deeper than kMaxDepth is refused, so a hostile
  // stream cannot exhaust the call stack.
  static constexpr int kMaxDepth = 32;
  void Enter();
  void Leave() { --depth_; }

  [[noreturn]] void Fail(std::string_view what) const;

 private:
  void ReadExact(void* buffer, int64_t count);

  TStream& stream_;
  int64_t position_ = 0;
  int64_t end_ = 0;
  int depth_ = 0;
};

}  // namespace quillon

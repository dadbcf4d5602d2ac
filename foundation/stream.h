#pragma once
// The abstract byte stream and the growable memory stream that the file, tag-length and part
// streams build on.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

enum class SeekOrigin : int { Begin = 0, Current = 1, End = 2 };

class TStream {
 public:
  virtual ~TStream() = default;

  // Return the number of bytes transferred; fewer than asked means end of data or failure.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Returns the new position, or -1 when positioning failed.
  virtual int64_t Seek(int64_t offset, SeekOrigin origin) = 0;
  virtual int64_t GetSize();
  virtual bool SetSize(int64_t size) = 0;

  int64_t Position() { return Seek(0, SeekOrigin::Current); }
  void SetPosition(int64_t pos) { Seek(pos, SeekOrigin::Begin); }

  // Reads exactly count bytes or returns false.
  bool ReadBuffer(void* buffer, int64_t count) { return Read(buffer, count) == count; }
  bool WriteBuffer(const void* buffer, int64_t count) { return Write(buffer, count) == count; }
};

// A stream over a growable memory block it owns.
class TMemoryStream : public TStream {
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(data_.size()); }
  bool SetSize(int64_t size) override;

  // The memory block; valid until the next write or size change.
  uint8_t* Memory() { return data_.data(); }
  const uint8_t* Memory() const { return data_.data(); }
  int64_t Size() const { return static_cast<int64_t>(data_.size()); }
  void Clear();

 private:
  std::vector<uint8_t> data_;
  int64_t position_ = 0;
};

}  // namespace quillon

#pragma once
// The log files of the built-in driver (data-set type 27): the "*.log" files of the log folder.
// Tags: 1 file name; 2 creation time; 3 last write time (seconds since 1970 UTC, 0 when
// unknown); 4 the content, a large field whose block value is an 8-byte stub holding the size,
// read with ReadFieldData from a position that can be set and read back.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "builtin_set.h"

namespace quillon {

inline constexpr int32_t kFileLogContentTag = 4;

class TBuiltinFileLog : public TCustomBuiltinRecord {
 public:
  // The file's times and size are taken now.
  TBuiltinFileLog(std::string folder, std::string name, size_t index);

  const std::string& Name() const { return name_; }
  size_t Index() const { return index_; }

  // Tag 4: the file's size; other tags as stored in the block.
  int32_t FieldLength(int32_t tag) override;
  // Tag 4: the read position, 0 at first; other tags -1.
  int32_t FieldPosition(int32_t tag) override;
  // Tag 4 only; a negative position is ignored.
  void SetFieldPosition(int32_t tag, int32_t position) override;
  // Tag 4: up to count bytes of the file from the position, which moves past them; the number
  // read. 0 for other tags and when the file cannot be read.
  int32_t ReadFieldData(int32_t tag, int32_t count, void* buffer) override;

 protected:
  void WriteItems() override;

 private:
  std::string folder_;
  std::string name_;
  size_t index_;
  int64_t size_ = 0;
  int32_t created_ = 0;
  int32_t written_ = 0;
  std::mutex position_guard_;
  int64_t position_ = 0;
};

class TBuiltinFileLogs : public TCustomBuiltinSet {
 public:
  // Over BuiltinLogFolder().
  TBuiltinFileLogs();
  explicit TBuiltinFileLogs(std::string folder);

 protected:
  int32_t DoCount() override;
  // Only a plain file name of the folder: a key with "/" or that is "." or ".." finds nothing.
  TCustomBuiltinRecord* DoFind(std::string_view key) override;
  TCustomBuiltinRecord* DoNext(TCustomBuiltinRecord* after) override;

 private:
  // The names of the folder's "*.log" files in the order the file system lists them.
  std::vector<std::string> List() const;

  std::string folder_;
  // The listing a walk from the first record works through.
  std::vector<std::string> walk_;
};

}  // namespace quillon

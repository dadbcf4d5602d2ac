#pragma once
// The data sets and records of the built-in driver. A driver handle is a pointer to one of these
// objects. Both are reference-counted: a handle holds one reference, and so does every caller
// that keeps an object between calls. Public operations are safe to call from several threads;
// each set serialises its own.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ref_object.h"
#include "foundation/tld_stream.h"

namespace quillon {

// The text of the first item with the tag in a record block (size word, then items), or nothing
// when the block is nullptr or lacks the tag. The walk stays within the block's size word.
std::optional<std::string> BlockText(const uint8_t* block, uint32_t tag);
// The text of a tagged item (tag, length, value) when its tag is the one asked for.
std::optional<std::string> ItemText(const uint8_t* item, uint32_t tag);

class TCustomBuiltinRecord : public TRefObject {
 public:
  // The record block: the size word, then the items. Built on first use and kept.
  const uint8_t* Block();
  // The size word of the block: the byte length of the item area.
  int32_t RecordLength();
  // The counted value (length word, then value) of the tag's item, or nullptr.
  const uint8_t* Field(int32_t tag);

  // The length of the field: the counted length in the block, 0 when absent.
  virtual int32_t FieldLength(int32_t tag);
  // Large fields: a read position and reads from it. By default there are none: position -1,
  // setting it does nothing, and reads give 0 bytes.
  virtual int32_t FieldPosition(int32_t tag);
  virtual void SetFieldPosition(int32_t tag, int32_t position);
  virtual int32_t ReadFieldData(int32_t tag, int32_t count, void* buffer);

 protected:
  TCustomBuiltinRecord() = default;
  ~TCustomBuiltinRecord() override = default;

  // Writes the record's items in tag order with the Add functions; called once, on first use.
  virtual void WriteItems() = 0;
  void AddText(uint32_t tag, std::string_view text);
  void AddInt(uint32_t tag, int32_t value);
  void AddBytes(uint32_t tag, const void* bytes, uint32_t size);

 private:
  void Build();
  void NoteTag(uint32_t tag);

  std::once_flag built_;
  TltldStream stream_;
  // Offset of the length word of each tag's item (tag - 1); 0 for an absent tag.
  std::vector<uint32_t> index_;
};

class TCustomBuiltinSet : public TRefObject {
 public:
  // The identifier of the data set, upper-cased; nullptr for a set without one.
  const uint8_t* Uid() const { return uid_.empty() ? nullptr : uid_.data(); }
  int32_t DataSetType() const { return type_; }

  // The lock boundaries of the driver operations.
  void BeginRead();
  void EndRead();
  void BeginWrite();
  void EndWrite();
  int32_t Count();
  // The record with that key, or nullptr. A record returned here and by Next and Insert carries
  // one reference for the caller.
  TCustomBuiltinRecord* Find(std::string_view key);
  // The record after `after` (the first when nullptr), or nullptr at the end and for a record
  // that does not belong to sets of this kind.
  TCustomBuiltinRecord* Next(TCustomBuiltinRecord* after);
  // 0 on success, when *record (if record is not nullptr) receives the new record.
  int32_t Insert(const uint8_t* block, TCustomBuiltinRecord** record);
  // 0 on success.
  int32_t Update(const uint8_t* changes, std::string_view key);
  bool Delete(std::string_view key);
  // match is 0 or -1.
  int32_t CountByValue(const uint8_t* item, int32_t match);

 protected:
  // identifier: empty for none; kept upper-cased.
  TCustomBuiltinSet(int32_t type, std::string_view identifier);
  ~TCustomBuiltinSet() override = default;

  // The eleven operations, called with the set locked. Unsupported ones keep these defaults.
  virtual void DoBeginRead() {}
  virtual void DoEndRead() {}
  virtual void DoBeginWrite() {}
  virtual void DoEndWrite() {}
  virtual int32_t DoCount() = 0;
  virtual TCustomBuiltinRecord* DoFind(std::string_view key) = 0;
  virtual TCustomBuiltinRecord* DoNext(TCustomBuiltinRecord* after) = 0;
  virtual int32_t DoInsert(const uint8_t*, TCustomBuiltinRecord**) { return -1; }
  virtual int32_t DoUpdate(const uint8_t*, std::string_view) { return -1; }
  virtual bool DoDelete(std::string_view) { return false; }
  virtual int32_t DoCountByValue(const uint8_t*, int32_t) { return 0; }

 private:
  const int32_t type_;
  std::vector<uint8_t> uid_;
  std::recursive_mutex guard_;
};

}  // namespace quillon

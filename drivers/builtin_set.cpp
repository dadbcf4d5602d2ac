/*
 * Base machinery of the built-in sets. A record's block is built once, on first need, from the
 * items its WriteItems adds: a 32-bit size word, then tagged items, with index_ keeping where each
 * tag's length word lies so Field and FieldLength can find an item without scanning. A set
 * forwards every public call to its Do* method under one mutex. BlockText and ItemText pull text
 * out of incoming blocks and single items.
 */
#include "builtin_set.h"

#include <cstring>

#include "drivers/builtin_names.h"
#include "foundation/counted_value.h"
#include "foundation/little_endian.h"
#include "foundation/tld_block.h"

namespace quillon {

std::optional<std::string> BlockText(const uint8_t* block, uint32_t tag) {
  // The first item with the tag wins; a null block or a missing tag gives nullopt, while an empty
  // item gives an empty string.
  if (block == nullptr) return std::nullopt;
  TltldItemReader reader(block + 4, LoadLe32(block));
  TltldItem item;
  while (reader.Next(item)) {
    if (item.tag == tag) return std::string(reinterpret_cast<const char*>(item.value), item.length);
  }
  return std::nullopt;
}

std::optional<std::string> ItemText(const uint8_t* item, uint32_t tag) {
  // A single item: tag word, length word at +4, value after the header.
  if (item == nullptr || LoadLe32(item) != tag) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(item + kTldItemHeaderSize), LoadLe32(item + 4));
}

const uint8_t* TCustomBuiltinRecord::Block() {
  // call_once builds the block once even when several threads ask first; fields changed later are
  // not reflected.
  std::call_once(built_, [this] { Build(); });
  return stream_.Memory();
}

void TCustomBuiltinRecord::Build() {
  stream_.Clear();
  index_.clear();
  // The size word is patched once the items are known.
  stream_.WriteInt32(uint32_t{0});
  WriteItems();
  // Example: items of 40 bytes make a 44-byte stream, and the size word becomes 40.
  StoreLe32(stream_.Memory(), static_cast<uint32_t>(stream_.Size() - 4));
}

void TCustomBuiltinRecord::NoteTag(uint32_t tag) {
  // Tag 0 is not indexed; index_ grows to the highest tag, and a slot left at 0 means the item is
  // absent. Called before the item is written, so the first item, at offset 4, is indexed at 8.
  if (tag == 0) return;
  if (index_.size() < tag) index_.resize(tag, 0);
  // The length word follows the 4-byte tag.
  index_[tag - 1] = static_cast<uint32_t>(stream_.Size() + 4);
}

void TCustomBuiltinRecord::AddText(uint32_t tag, std::string_view text) {
  NoteTag(tag);
  stream_.WriteStrItem(tag, text);
}

void TCustomBuiltinRecord::AddInt(uint32_t tag, int32_t value) {
  NoteTag(tag);
  stream_.WriteIntItem(tag, value);
}

void TCustomBuiltinRecord::AddBytes(uint32_t tag, const void* bytes, uint32_t size) {
  NoteTag(tag);
  stream_.WriteTag(tag);
  stream_.WriteLength(size);
  stream_.WriteBuffer(bytes, size);
}

int32_t TCustomBuiltinRecord::RecordLength() {
  // The size word, which excludes its own 4 bytes.
  return static_cast<int32_t>(LoadLe32(Block()));
}

const uint8_t* TCustomBuiltinRecord::Field(int32_t tag) {
  const uint8_t* block = Block();
  // Block() runs first so index_ is filled; tags outside 1..index_.size() give nullptr.
  if (tag < 1 || static_cast<size_t>(tag) > index_.size()) return nullptr;
  const uint32_t offset = index_[tag - 1];
  return offset == 0 ? nullptr : block + offset;
}

int32_t TCustomBuiltinRecord::FieldLength(int32_t tag) {
  const uint8_t* field = Field(tag);
  return field == nullptr ? 0 : static_cast<int32_t>(LoadLe32(field));
}

// By default no field supports positioned reads: position -1, setting ignored, reads give 0.
int32_t TCustomBuiltinRecord::FieldPosition(int32_t) {
  return -1;
}

void TCustomBuiltinRecord::SetFieldPosition(int32_t, int32_t) {}

int32_t TCustomBuiltinRecord::ReadFieldData(int32_t, int32_t, void*) {
  return 0;
}

TCustomBuiltinSet::TCustomBuiltinSet(int32_t type, std::string_view identifier) : type_(type) {
  // An empty identifier leaves uid_ untouched; otherwise the identifier is stored upper-cased as a
  // counted value.
  if (!identifier.empty()) uid_ = StrToCounted(UpperName(identifier));
}

void TCustomBuiltinSet::BeginRead() {
  // guard_ makes each call into a Do* method run alone.
  std::lock_guard lock(guard_);
  DoBeginRead();
}

void TCustomBuiltinSet::EndRead() {
  std::lock_guard lock(guard_);
  DoEndRead();
}

void TCustomBuiltinSet::BeginWrite() {
  std::lock_guard lock(guard_);
  DoBeginWrite();
}

void TCustomBuiltinSet::EndWrite() {
  std::lock_guard lock(guard_);
  DoEndWrite();
}

int32_t TCustomBuiltinSet::Count() {
  std::lock_guard lock(guard_);
  return DoCount();
}

TCustomBuiltinRecord* TCustomBuiltinSet::Find(std::string_view key) {
  std::lock_guard lock(guard_);
  return DoFind(key);
}

TCustomBuiltinRecord* TCustomBuiltinSet::Next(TCustomBuiltinRecord* after) {
  std::lock_guard lock(guard_);
  return DoNext(after);
}

int32_t TCustomBuiltinSet::Insert(const uint8_t* block, TCustomBuiltinRecord** record) {
  std::lock_guard lock(guard_);
  // Cleared first, so a failed insert leaves the caller nullptr.
  if (record != nullptr) *record = nullptr;
  return DoInsert(block, record);
}

int32_t TCustomBuiltinSet::Update(const uint8_t* changes, std::string_view key) {
  std::lock_guard lock(guard_);
  return DoUpdate(changes, key);
}

bool TCustomBuiltinSet::Delete(std::string_view key) {
  std::lock_guard lock(guard_);
  return DoDelete(key);
}

int32_t TCustomBuiltinSet::CountByValue(const uint8_t* item, int32_t match) {
  std::lock_guard lock(guard_);
  return DoCountByValue(item, match);
}

}  // namespace quillon

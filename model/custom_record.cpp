/*
 * Gives records their field access: reads go to the driver until the first change, then to a
 * Changes block over an Original snapshot. Large fields go to the driver directly, under read or
 * write operations of the owning set. A builder and key helpers produce the same counted layout of
 * a 32-bit little-endian size followed by that many bytes.
 */
#include "model/custom_record.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/counted_value.h"
#include "foundation/error.h"
#include "foundation/little_endian.h"
#include "model/custom_set.h"

namespace quillon {

namespace {

constexpr int64_t kStreamPieceSize = 1024;
// A size word of 0 makes the block empty, and ChangesBlock returns it before any change.
const uint8_t kEmptyBlock[4] = {0, 0, 0, 0};

void AppendLe32(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t bytes[4];
  StoreLe32(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

}  // namespace

uint32_t CountedLength(const uint8_t* counted) {
  if (counted == nullptr) return 0;
  uint32_t length = LoadLe32(counted);
  return length == 0xFFFFFFFF ? 0 : length;
}

std::vector<uint8_t> BlockBytes(const uint8_t* block) {
  if (block == nullptr || LoadLe32(block) == 0xFFFFFFFF) {
    return std::vector<uint8_t>(kEmptyBlock, kEmptyBlock + 4);
  }
  // The copy covers the size word plus the bytes it counts; a size word of 6 gives 10 bytes.
  return std::vector<uint8_t>(block, block + 4 + size_t{LoadLe32(block)});
}

TCustomRecord::TCustomRecord(TCustomSet* owner, QHandle handle) : handle_(handle) {
  if (owner != nullptr) {
    // AddRef returns the object itself, cast back here; the destructor releases both references.
    owner_ = static_cast<TCustomSet*>(owner->AddRef());
    if (owner->Parent() != nullptr) {
      parent_ = static_cast<TCustomRecord*>(owner->Parent()->AddRef());
    }
    driver_ = owner->Driver();
    data_set_type_ = owner->DataSetType();
  }
}

TCustomRecord::~TCustomRecord() {
  // The record's handle goes back before its set's handle can.
  if (handle_ != 0 && driver_ != nullptr) driver_->FreeHandle(handle_);
  Release(owner_);
  Release(parent_);
}

const uint8_t* TCustomRecord::GetField(uint32_t tag) {
  // Once changes exist, no read reaches the driver again: Changes wins, then the Original
  // snapshot.
  if (changes_) {
    if (const uint8_t* field = changes_->GetField(tag)) return field;
    return original_->GetField(tag);
  }
  if (handle_ == 0 || driver_ == nullptr) return nullptr;
  return driver_->GetField(handle_, static_cast<int32_t>(tag));
}

void TCustomRecord::StartChanges() {
  if (changes_) return;
  // A new record (handle 0) starts from an empty Original, so its unset fields read as absent.
  const uint8_t* block = handle_ != 0 && driver_ != nullptr ? driver_->GetRecord(handle_) : nullptr;
  original_ = block ? std::make_unique<TltldContainer>(block, 4 + size_t{LoadLe32(block)})
                    : std::make_unique<TltldContainer>();
  changes_ = std::make_unique<TltldContainer>();
}

void TCustomRecord::SetField(uint32_t tag, uint32_t size, const void* bytes) {
  StartChanges();
  changes_->SetField(tag, size, bytes);
}

void TCustomRecord::SetFieldStr(uint32_t tag, std::string_view text) {
  // The limit keeps the length below 0xFFFFFFFF, which readers take as length -1.
  if (text.size() > 0xFFFFFFFEu) throw Error("Length value is too large");
  SetField(tag, static_cast<uint32_t>(text.size()), text.data());
}

const uint8_t* TCustomRecord::ChangesBlock() const {
  return changes_ ? changes_->Data() : kEmptyBlock;
}

bool WriteFieldFromStream(TDrvHolder& driver, QHandle record, uint32_t tag, TStream& stream) {
  driver.BeginFieldUpdate(record, static_cast<int32_t>(tag));
  bool complete = true;
  const int64_t size = stream.GetSize();
  stream.SetPosition(0);
  uint8_t piece[kStreamPieceSize];
  // A stream of 2500 bytes goes out in pieces of 1024, 1024 and 452.
  for (int64_t sent = 0; sent < size;) {
    const int64_t count = std::min(kStreamPieceSize, size - sent);
    if (stream.Read(piece, count) != count ||
        driver.WriteFieldData(record, static_cast<int32_t>(tag), static_cast<int32_t>(count),
                              piece) != count) {
      complete = false;
      break;
    }
    sent += count;
  }
  // The update is ended either way, so that the driver is not left in the middle of one.
  driver.EndFieldUpdate(record, static_cast<int32_t>(tag));
  return complete;
}

bool TCustomRecord::LoadFieldFromStream(uint32_t tag, TStream& stream) {
  TWriteOperation operation(*owner_);
  return WriteFieldFromStream(*driver_, handle_, tag, stream);
}

QHandle TCustomRecord::ReleaseHandle() {
  // The handle is zeroed so that the destructor does not free it a second time.
  return std::exchange(handle_, 0);
}

std::string TCustomRecord::GetStr(uint32_t tag) {
  return CountedToStr(GetField(tag));
}

int32_t TCustomRecord::GetInt(uint32_t tag) {
  return CountedToInt(GetField(tag));
}

int64_t TCustomRecord::GetInt64(uint32_t tag) {
  return CountedToInt64(GetField(tag));
}

std::vector<uint8_t> TCustomRecord::GetBytes(uint32_t tag) {
  const uint8_t* field = GetField(tag);
  uint32_t length = CountedLength(field);
  // An absent field and a zero-length field both give an empty vector.
  if (length == 0) return {};
  return std::vector<uint8_t>(field + 4, field + 4 + length);
}

std::optional<TGuid> TCustomRecord::FindGuid(uint32_t tag) {
  const uint8_t* field = GetField(tag);
  // An absent field counts as length 0, so it fails this check just like a 4-byte field does.
  if (CountedLength(field) != 16) return std::nullopt;
  TGuid guid;
  std::memcpy(guid.bytes.data(), field + 4, 16);
  return guid;
}

TGuid TCustomRecord::GetGuid(uint32_t tag, const TGuid& default_guid) {
  return FindGuid(tag).value_or(default_guid);
}

void TCustomRecord::SetInt(uint32_t tag, int32_t value) {
  uint8_t bytes[4];
  StoreLe32(bytes, static_cast<uint32_t>(value));
  SetField(tag, 4, bytes);
}

void TCustomRecord::SetInt64(uint32_t tag, int64_t value) {
  uint8_t bytes[8];
  StoreLe64(bytes, static_cast<uint64_t>(value));
  SetField(tag, 8, bytes);
}

void TCustomRecord::SetGuid(uint32_t tag, const TGuid& guid) {
  SetField(tag, 16, guid.bytes.data());
}

void TCustomRecord::SetBytes(uint32_t tag, const std::vector<uint8_t>& bytes) {
  SetField(tag, static_cast<uint32_t>(bytes.size()), bytes.data());
}

bool TCustomRecord::GetBit(uint32_t tag, int bit) {
  // With the value 5 and bit 2, the shift gives 1, so the bit is on.
  return (static_cast<uint32_t>(GetInt(tag)) >> bit & 1u) != 0;
}

void TCustomRecord::SetBit(uint32_t tag, int bit, bool on) {
  // This reads, changes and writes the field through SetInt, so it starts changes; setting bit 3
  // of an absent field stores 8.
  uint32_t value = static_cast<uint32_t>(GetInt(tag));
  const uint32_t mask = 1u << bit;
  SetInt(tag, static_cast<int32_t>(on ? value | mask : value & ~mask));
}

int32_t TCustomRecord::LargeFieldLength(uint32_t tag) {
  if (handle_ == 0) return 0;
  TReadOperation operation(*owner_);
  return driver_->GetFieldLength(handle_, static_cast<int32_t>(tag));
}

std::string TCustomRecord::ReadLargeField(uint32_t tag) {
  if (handle_ == 0) return {};
  TReadOperation operation(*owner_);
  const int32_t length = driver_->GetFieldLength(handle_, static_cast<int32_t>(tag));
  if (length <= 0) return {};
  // The position goes back to 0 so that an earlier read of this field cannot shift where this one
  // starts.
  driver_->SetFieldPosition(handle_, static_cast<int32_t>(tag), 0);
  std::string text(static_cast<size_t>(length), '\0');
  if (driver_->ReadFieldData(handle_, static_cast<int32_t>(tag), length, text.data()) != length) {
    return {};
  }
  return text;
}

bool TCustomRecord::WriteLargeField(uint32_t tag, std::string_view text) {
  // Longer text could not be counted in the driver's 32-bit count.
  if (text.size() > 0x7FFFFFFF) return false;
  TWriteOperation operation(*owner_);
  const auto count = static_cast<int32_t>(text.size());
  driver_->BeginFieldUpdate(handle_, static_cast<int32_t>(tag));
  const int32_t written =
      driver_->WriteFieldData(handle_, static_cast<int32_t>(tag), count, text.data());
  // The update is ended even after a short write.
  driver_->EndFieldUpdate(handle_, static_cast<int32_t>(tag));
  return written == count;
}

TBlockBuilder& TBlockBuilder::Str(uint32_t tag, std::string_view text) {
  return Bytes(tag, text.data(), static_cast<uint32_t>(text.size()));
}

TBlockBuilder& TBlockBuilder::Int(uint32_t tag, int32_t value) {
  uint8_t bytes[4];
  StoreLe32(bytes, static_cast<uint32_t>(value));
  return Bytes(tag, bytes, 4);
}

TBlockBuilder& TBlockBuilder::Int64(uint32_t tag, int64_t value) {
  uint8_t bytes[8];
  StoreLe64(bytes, static_cast<uint64_t>(value));
  return Bytes(tag, bytes, 8);
}

// Each item is a tag word, a size word and the bytes; Int(2, 7) appends 12 bytes.
TBlockBuilder& TBlockBuilder::Bytes(uint32_t tag, const void* bytes, uint32_t size) {
  AppendLe32(items_, tag);
  AppendLe32(items_, size);
  const auto* first = static_cast<const uint8_t*>(bytes);
  if (size > 0) items_.insert(items_.end(), first, first + size);
  return *this;
}

std::vector<uint8_t> TBlockBuilder::Build() const {
  std::vector<uint8_t> block;
  block.reserve(4 + items_.size());
  // The size word counts only the items; a single Int item gives 12, in a 16-byte block.
  AppendLe32(block, static_cast<uint32_t>(items_.size()));
  block.insert(block.end(), items_.begin(), items_.end());
  return block;
}

std::vector<uint8_t> NameKey(std::string_view name) {
  return StrToCounted(name);
}

std::vector<uint8_t> NumberKey(int32_t number) {
  std::vector<uint8_t> key;
  // The key is a counted value of 4 bytes holding the number, 8 bytes in all.
  AppendLe32(key, 4);
  AppendLe32(key, static_cast<uint32_t>(number));
  return key;
}

}  // namespace quillon

#pragma once
// The base of every record: one driver record (or a new one with handle 0) and the changes made
// to it. Before the first change every field read goes to the driver; the first change takes a
// snapshot of the driver's record block (Original) and starts an empty block of changed fields
// (Changes); nothing reaches the driver until the set's Update or Insert is called with the
// Changes block.
//
// Records are reference-counted and created by their set, which runs Init after construction.
// A record keeps its set and its parent record alive and returns its handle when destroyed.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/driver_abi.h"
#include "drivers/drv_holder.h"
#include "foundation/guid.h"
#include "foundation/ref_object.h"
#include "foundation/stream.h"
#include "foundation/tld_container.h"

namespace quillon {

class TCustomSet;

class TCustomRecord : public TRefObject {
 public:
  // Takes references on the owner and on the owner's parent record, which becomes the record's
  // parent.
  TCustomRecord(TCustomSet* owner, QHandle handle);

  // Runs at the end of creation; nothing in the base.
  virtual void Init() {}

  TCustomRecord* Parent() const { return parent_; }
  TCustomSet* Owner() const { return owner_; }
  TDrvHolder* Driver() const { return driver_; }
  QHandle Handle() const { return handle_; }
  int32_t DataSetType() const { return data_set_type_; }

  // The counted value of the field, or nil: from the driver before any change, else from
  // Changes and then Original. Valid until the next change or driver call for this record.
  const uint8_t* GetField(uint32_t tag);
  // Stores the field in Changes (size bytes; nil bytes store zeros).
  void SetField(uint32_t tag, uint32_t size, const void* bytes);
  // An empty text stores a zero-length value.
  void SetFieldStr(uint32_t tag, std::string_view text);
  bool IsChanged() const { return changes_ != nullptr; }
  // The block of the changed fields; the empty block before any change.
  const uint8_t* ChangesBlock() const;
  const TltldContainer* Original() const { return original_.get(); }
  const TltldContainer* Changes() const { return changes_.get(); }

  // Sends the stream from its start into a large field of the stored record, in pieces of at
  // most 1024 bytes, under a write operation of the owner. False when a read from the stream or
  // a write to the driver moves fewer bytes than asked (the field update is still ended).
  bool LoadFieldFromStream(uint32_t tag, TStream& stream);

  // Typed field access. Absent fields read as the empty text, 0, or the given default GUID.
  std::string GetStr(uint32_t tag);
  int32_t GetInt(uint32_t tag);
  int64_t GetInt64(uint32_t tag);
  std::vector<uint8_t> GetBytes(uint32_t tag);
  // The GUID when the field holds exactly 16 bytes.
  std::optional<TGuid> FindGuid(uint32_t tag);
  TGuid GetGuid(uint32_t tag, const TGuid& default_guid = TGuid{});
  void SetStr(uint32_t tag, std::string_view text) { SetFieldStr(tag, text); }
  void SetInt(uint32_t tag, int32_t value);
  void SetInt64(uint32_t tag, int64_t value);
  void SetGuid(uint32_t tag, const TGuid& guid);
  void SetBytes(uint32_t tag, const std::vector<uint8_t>& bytes);
  // A bit of a 32-bit field.
  bool GetBit(uint32_t tag, int bit);
  void SetBit(uint32_t tag, int bit, bool on);

  // Large fields of the stored record, read and written through the driver under an operation
  // of the owner. A read that brings fewer bytes than the field's length gives the empty text;
  // a write is true when the driver took every byte.
  int32_t LargeFieldLength(uint32_t tag);
  std::string ReadLargeField(uint32_t tag);
  bool WriteLargeField(uint32_t tag, std::string_view text);

 protected:
  // Returns the handle to the driver and releases the owner and the parent.
  ~TCustomRecord() override;

  // Gives up the record's handle, which the caller then returns to the driver itself.
  QHandle ReleaseHandle();

 private:
  void StartChanges();

  TCustomRecord* parent_ = nullptr;
  TCustomSet* owner_ = nullptr;
  std::unique_ptr<TltldContainer> original_;
  std::unique_ptr<TltldContainer> changes_;
  TDrvHolder* driver_ = nullptr;
  QHandle handle_ = 0;
  int32_t data_set_type_ = 0;
};

// Sends the stream from its start into a large field of the record handle, in pieces of at most
// 1024 bytes, between BeginFieldUpdate and EndFieldUpdate; the caller holds a write operation of
// the record's set. False when a read from the stream or a write to the driver moves fewer bytes
// than asked (the field update is still ended).
bool WriteFieldFromStream(TDrvHolder& driver, QHandle record, uint32_t tag, TStream& stream);

// The counted value's length; 0 for nil and for the length -1.
uint32_t CountedLength(const uint8_t* counted);

// The bytes of a record block (or of a counted value, which has the same shape): a copy of the
// size word and the bytes it counts; the empty block for nil and for the length -1.
std::vector<uint8_t> BlockBytes(const uint8_t* block);

// Builds a record block item by item.
class TBlockBuilder {
 public:
  TBlockBuilder& Str(uint32_t tag, std::string_view text);
  TBlockBuilder& Int(uint32_t tag, int32_t value);
  TBlockBuilder& Int64(uint32_t tag, int64_t value);
  TBlockBuilder& Bytes(uint32_t tag, const void* bytes, uint32_t size);
  // The block: size word, then the items.
  std::vector<uint8_t> Build() const;

 private:
  std::vector<uint8_t> items_;
};

// The key of a set operation as a counted value.
std::vector<uint8_t> NameKey(std::string_view name);
std::vector<uint8_t> NumberKey(int32_t number);

}  // namespace quillon

#pragma once
// The objects behind the handles of a remote driver. A handle the remote holder hands out is a
// pointer to one of these, never the server's handle, which travels as 32 bits. They are
// reference-counted: a handle stands for one reference, the record cache of a data set holds one
// per entry. Destroying a proxy gives its server handle back to its holder, which frees it on the
// server in groups.
//
// Records keep a copy of the record block as received and an index of their fields, so that
// reading a field costs no round trip. Option data sets (types 15 and 16) are not kept on the
// server at all: they are served from an option mirror in the console (sections and keys over a
// working copy, with a baseline of what the server last agreed to).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "drivers/driver_abi.h"
#include "drivers/remote_option_blocks.h"
#include "foundation/ref_object.h"
#include "platform/ini_file.h"

namespace quillon {

class TProxyDrvHolder;
class TCustomBuiltinRecord;
class TCustomBuiltinSet;
class TOptMemIniFile;
class TOptRecord;

// The largest tag of a data-set type: the size of its records' tag index. 0 for types outside
// 1 to 32.
int32_t LargestTag(int32_t type);
// Whether the server sends this field as a length stub (8 or 16 bytes whose first word is the
// real length) and the data only through ReadFieldData.
bool IsLargeField(int32_t type, int32_t tag);

// The lock-boundary operations, in the order of their request codes (283 to 286).
enum class TLockBoundary { kBeginRead, kEndRead, kBeginWrite, kEndWrite };

class TProxyObject : public TRefObject {
 public:
  // The live proxy object behind a handle; nullptr for a handle that is none (0, freed, or from
  // another driver).
  static TProxyObject* FromHandle(QHandle handle);
  // The live proxy of the handle that belongs to `holder`, in one look-up; nullptr otherwise.
  static TProxyObject* FromHandleOf(QHandle handle, const TProxyDrvHolder* holder);

  QHandle Handle() const { return reinterpret_cast<QHandle>(this); }
  // nullptr once the holder has gone.
  TProxyDrvHolder* Holder() const;
  int32_t DataSetType() const { return type_; }
  // What the object is, without a dynamic cast: a record (TProxyRecord, TProxyOptRecord) or a
  // data set (TProxyDataSet, TProxyOptDataSet), and whether it belongs to an option mirror.
  bool IsRecord() const { return kind_ == Kind::kRecord || kind_ == Kind::kOptionRecord; }
  bool IsDataSet() const { return kind_ == Kind::kDataSet || kind_ == Kind::kOptionDataSet; }
  bool IsOption() const { return kind_ == Kind::kOptionRecord || kind_ == Kind::kOptionDataSet; }
  // 0 for objects the server does not know (option records, option key sets).
  uint32_t ServerHandle() const { return server_handle_; }

  // DoSpecial (282) on the object, for codes other than 4; 0 for objects the server does not know.
  virtual intptr_t Special(TProxyDrvHolder& holder, int32_t code, intptr_t param);

 protected:
  enum class Kind : uint8_t { kRecord, kOptionRecord, kDataSet, kOptionDataSet };

  TProxyObject(TProxyDrvHolder* holder, int32_t type, uint32_t server_handle, Kind kind);
  // Gives the server handle back to the holder.
  ~TProxyObject() override;

 private:
  friend class TProxyDrvHolder;
  // Cuts every live proxy of the holder loose from it; called when the holder goes.
  static void DetachAll(const TProxyDrvHolder* holder);

  std::atomic<TProxyDrvHolder*> holder_;
  const Kind kind_;
  const int32_t type_;
  const uint32_t server_handle_;
};

class TProxyRecord : public TProxyObject {
 public:
  // A record over a copy of the items received from the server; the blob's length becomes the
  // size word (nullptr items give an empty record). When an item runs past the blob the record
  // is refused: the result is nullptr, and the server handle still goes back to the holder.
  static TProxyRecord* Create(TProxyDrvHolder* holder, int32_t type, uint32_t server_handle,
                              const uint8_t* items, uint32_t size);

  // Records made by Create carry their block right after the object, so they are freed by
  // address alone, never by the object's size.
  static void* operator new(size_t size) { return ::operator new(size); }
  static void operator delete(void* memory) { ::operator delete(memory); }

  // The block: the size word, then the items.
  const uint8_t* Block() const { return block_; }
  int32_t RecordLength() const;
  // The counted value of the tag's item, or nullptr. Tags below 1 or above the type's largest tag
  // are not indexed; when a tag occurs twice, the later item counts.
  const uint8_t* Field(int32_t tag) const;
  // The counted length, 0 for an absent field; for a large field the length its stub carries
  // (0 when the stub is not 8 or 16 bytes).
  int32_t FieldLength(int32_t tag) const;
  size_t IndexSize() const { return index_size_; }

  // A large field rewritten through this record: the server replaces the value with the bytes
  // written between BeginFieldUpdate and EndFieldUpdate, so the copy here counts them and then
  // gives its stub the new length (adding a stub when the field was absent).
  void BeginLargeField(int32_t tag);
  void AddLargeFieldBytes(int32_t tag, int32_t count);
  void EndLargeField(int32_t tag);

  // Where the next read or write of the field starts, as this side has put it: set with
  // SetFieldPosition, moved on by the bytes read or written, 0 before that. A read or write that
  // travels in pieces places every piece after the first there, so that a server which does not
  // move its own position on gives the right bytes.
  int64_t FieldPosition(int32_t tag) const;
  void SetFieldPosition(int32_t tag, int64_t position);
  void MoveFieldPosition(int32_t tag, int64_t count);

  // The record's operations that ask the server: GetFieldPosition (268, -1 on failure),
  // SetFieldPosition (269) and ReadFieldData (270, in pieces; see TProxyDrvHolder). An option
  // record answers them from its local record.
  virtual int32_t Position(TProxyDrvHolder& holder, int32_t tag);
  virtual void Place(TProxyDrvHolder& holder, int32_t tag, int32_t position);
  virtual int32_t Read(TProxyDrvHolder& holder, int32_t tag, int32_t count, void* buffer);

 protected:
  TProxyRecord(TProxyDrvHolder* holder, int32_t type, uint32_t server_handle,
               Kind kind = Kind::kRecord);
  // Copies the items and indexes them up to the end or an item with tag 0; false, with an empty
  // block, when an item runs past the items.
  bool Assign(const uint8_t* items, uint32_t size);

 private:
  // The block is kept in the space after the object when it fits there (a record received), else
  // in grown_; after a refused copy it is empty_.
  uint8_t empty_[4] = {0, 0, 0, 0};
  uint8_t* block_ = empty_;
  size_t block_bytes_ = sizeof empty_;
  uint8_t* inline_ = nullptr;
  size_t inline_capacity_ = 0;
  std::vector<uint8_t> grown_;
  // Bytes written so far to each large field being rewritten.
  std::map<int32_t, int64_t> pending_;
  // The fields' positions (see FieldPosition); absent means 0.
  std::map<int32_t, int64_t> positions_;
  // Offset of the length word of each tag's item (tag - 1) from the start of the block; 0 for an
  // absent tag. Only the first index_size_ entries (the type's largest tag) are used.
  static constexpr size_t kIndexCapacity = 26;
  std::array<uint32_t, kIndexCapacity> index_{};
  uint8_t index_size_ = 0;
};

// A section (type 15) or key (type 16) of an option mirror.
class TProxyOptRecord : public TProxyRecord {
 public:
  // Takes over the caller's reference on the local record, which must be a record of an option
  // set (a TOptRecord); nullptr for nullptr.
  static TProxyOptRecord* Wrap(TProxyDrvHolder* holder, int32_t type, TCustomBuiltinRecord* local);
  // The handle of a wrapped local record; 0 for nullptr.
  static QHandle WrapHandle(TProxyDrvHolder* holder, int32_t type, TCustomBuiltinRecord* local);

  TOptRecord* Local() const { return local_; }

  int32_t Position(TProxyDrvHolder& holder, int32_t tag) override;
  void Place(TProxyDrvHolder& holder, int32_t tag, int32_t position) override;
  int32_t Read(TProxyDrvHolder& holder, int32_t tag, int32_t count, void* buffer) override;

 protected:
  ~TProxyOptRecord() override;

 private:
  TProxyOptRecord(TProxyDrvHolder* holder, int32_t type, TOptRecord* local);

  TOptRecord* local_;
};

class TProxyDataSet : public TProxyObject {
 public:
  // uid: the identifier's bytes, nullptr when the server sent none.
  TProxyDataSet(TProxyDrvHolder* holder, int32_t type, uint32_t server_handle, const uint8_t* uid,
                uint32_t uid_size);

  // The identifier as a counted value, or nullptr.
  const uint8_t* Uid() const { return has_uid_ ? uid_.data() : nullptr; }

  // The records fetched by NextRecord, in order, each holding one reference; a nullptr entry
  // marks the end of the data set.
  std::deque<TProxyRecord*>& Cache() { return cache_; }
  // Releases and removes the first `count` entries (all when count is larger).
  void DropCached(size_t count);

  // The operations on the data set, called by the holder inside its exception guard, with the
  // neutral results of the driver interface. Here they are requests to the server; an option
  // mirror serves them from its local option set instead.
  virtual int32_t Count(TProxyDrvHolder& holder);
  virtual QHandle Find(TProxyDrvHolder& holder, const uint8_t* key);
  virtual QHandle Next(TProxyDrvHolder& holder, QHandle record);
  virtual int32_t Insert(TProxyDrvHolder& holder, const uint8_t* block, QHandle* record);
  virtual int32_t Update(TProxyDrvHolder& holder, const uint8_t* changes, const uint8_t* key);
  virtual int32_t Delete(TProxyDrvHolder& holder, const uint8_t* key);
  virtual void Clear(TProxyDrvHolder& holder);
  virtual QHandle NextByValue(TProxyDrvHolder& holder, QHandle record, int32_t match,
                              const uint8_t* item);
  virtual int32_t CountByValue(TProxyDrvHolder& holder, const uint8_t* item, int32_t match);
  // One of the lock-boundary operations (283 to 286); with a stamp, the request is waited for
  // and the stamp read from its reply, else it is abandoned.
  virtual void Boundary(TProxyDrvHolder& holder, TLockBoundary boundary, int64_t* stamp);

 protected:
  TProxyDataSet(TProxyDrvHolder* holder, int32_t type, uint32_t server_handle, const uint8_t* uid,
                uint32_t uid_size, Kind kind);
  ~TProxyDataSet() override;
  void SetUid(const uint8_t* counted);

 private:
  std::vector<uint8_t> uid_;
  bool has_uid_ = false;
  std::deque<TProxyRecord*> cache_;
};

class TProxyOptDataSet : public TProxyDataSet {
 public:
  // The keys of the section that the first entry of the chain names (a section record of any
  // remote holder's mirror), served by this holder; nullptr when the chain names none.
  static TProxyOptDataSet* KeysOf(TProxyDrvHolder* holder, const TParentChain* chain);
  // The sections (type 15) of a new mirror whose working copy and baseline are empty.
  static TProxyOptDataSet* Sections(TProxyDrvHolder* holder, uint32_t server_handle,
                                    const uint8_t* uid, uint32_t uid_size);
  // The keys (type 16) of a section of a mirror, over that mirror's working copy.
  static TProxyOptDataSet* Keys(TProxyDrvHolder* holder, const TOptRecord& section);

  // The local option set that serves the records.
  TCustomBuiltinSet* Local() const { return local_; }
  // Only a sections set carries the mirror.
  bool HasMirror() const { return working_ != nullptr; }

  // A refresh from the server (519): the changes are applied to the baseline, then the working
  // copy becomes a copy of it. Returns the number of entries the store could not hold.
  size_t Refresh(const TOptionChanges& changes);
  // What the console changed (520): the working copy against the baseline. The baseline then
  // becomes a copy of the working copy.
  TOptionChanges TakeChanges();

  // The working copy (nullptr for a key set) and the baseline.
  TOptMemIniFile* Working() const { return working_; }
  const platform::IniFile& Baseline() const { return baseline_; }

  // Served by the local option set. Nothing of an option set is cleared, searched by value or
  // passed to DoSpecial on the server. A key set's lock boundaries stay local; a sections set
  // sends them, refreshes the mirror (519) after a begin and sends its changes (520) before the
  // end of a write.
  int32_t Count(TProxyDrvHolder& holder) override;
  QHandle Find(TProxyDrvHolder& holder, const uint8_t* key) override;
  QHandle Next(TProxyDrvHolder& holder, QHandle record) override;
  int32_t Insert(TProxyDrvHolder& holder, const uint8_t* block, QHandle* record) override;
  int32_t Update(TProxyDrvHolder& holder, const uint8_t* changes, const uint8_t* key) override;
  int32_t Delete(TProxyDrvHolder& holder, const uint8_t* key) override;
  void Clear(TProxyDrvHolder& holder) override;
  QHandle NextByValue(TProxyDrvHolder& holder, QHandle record, int32_t match,
                      const uint8_t* item) override;
  int32_t CountByValue(TProxyDrvHolder& holder, const uint8_t* item, int32_t match) override;
  void Boundary(TProxyDrvHolder& holder, TLockBoundary boundary, int64_t* stamp) override;
  intptr_t Special(TProxyDrvHolder& holder, int32_t code, intptr_t param) override;

 protected:
  ~TProxyOptDataSet() override;

 private:
  TProxyOptDataSet(TProxyDrvHolder* holder, int32_t type, uint32_t server_handle,
                   const uint8_t* uid, uint32_t uid_size);
  // 519: the changes the server lists since the last refresh, applied to the mirror.
  void FetchOptions(TProxyDrvHolder& holder);
  // 520: the working copy's changes against the baseline, in as many requests as they take.
  void SendOptions(TProxyDrvHolder& holder);

  TCustomBuiltinSet* local_ = nullptr;
  TOptMemIniFile* working_ = nullptr;
  platform::IniFile baseline_;
};

}  // namespace quillon

#pragma once
// The base of every record set: one driver data set with its nesting counters, its reader/writer
// lock and the change stamps. Every read of records happens between BeginRead and EndRead, every
// change between BeginWrite and EndWrite; only the outermost level talks to the lock, the server
// and the driver. The typed operations open and close their level themselves.
//
// Sets are reference-counted and created with MakeSet, which runs Init after construction.

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "drivers/driver_abi.h"
#include "drivers/drv_holder.h"
#include "drivers/drv_list.h"
#include "drivers/read_write_lock.h"
#include "foundation/ref_object.h"

namespace quillon {

class TCustomRecord;

class TCustomSet : public TRefObject {
 public:
  // Takes a reference on the parent. The driver list is where the drivers of child sets are
  // found; it and the driver must outlive the set.
  TCustomSet(TDrvList* drivers, TDrvHolder* driver, QHandle handle, int32_t type,
             TCustomRecord* parent);

  // Computes UidHash and picks the lock: the holder's lock of a top-level type, or the shared
  // entry of the data set in the holder's list for users, folders, messages and access lists.
  virtual void Init();

  void BeginRead();
  void EndRead();
  // Raises Error when the calling thread holds a read level of the same lock (through this or
  // another set of the same data set), which could never be upgraded.
  void BeginWrite();
  void EndWrite();

  // The stamps differ, or nothing was stamped yet.
  bool Changed() const;
  int32_t RecordCount();
  // Under a read operation, hands every record handle to the callback, which owns it; see
  // TDrvHolder::EnumRecords.
  bool ForEachHandle(const std::function<bool(QHandle record)>& callback);
  bool IsCorrupted();
  // Under a write operation; true when the driver repaired the data set.
  bool Repair();
  // Under a write operation, empties the data set.
  virtual void Clear();
  // Under a read operation: a record whose name field (NameTag) equals the name exists. The
  // driver compares as it compares keys (names without regard to case).
  bool Exists(std::string_view name);

  // Record operations with the key as a counted value; the typed sets wrap them.
  TCustomRecord* FindRecord(const uint8_t* key);
  // The record after `after` (the first for nil); when release is set, `after` is released.
  TCustomRecord* NextRecordObject(TCustomRecord* after, bool release);
  // A record object with handle 0 whose fields are collected with SetField.
  TCustomRecord* NewRecordObject();
  // Each record wrapped in a temporary record object.
  bool ForEachRecord(const std::function<bool(TCustomRecord& record)>& callback);
  // The stored record, or nil.
  virtual TCustomRecord* InsertRecordBlock(const uint8_t* block);
  bool UpdateRecordBlock(const uint8_t* changes, const uint8_t* key);
  bool DeleteRecordByKey(const uint8_t* key);

  int32_t ReadCount() const { return read_count_; }
  int32_t WriteCount() const { return write_count_; }
  bool Corrupted() const { return corrupted_; }
  void SetCorrupted(bool value) { corrupted_ = value; }
  bool TrackChanges() const { return track_changes_; }
  void SetTrackChanges(bool value) { track_changes_ = value; }
  int64_t StampAtRelease() const { return stamp_at_release_; }
  int64_t StampAtAcquire() const { return stamp_at_acquire_; }
  TReadWriteLock* Lock() const { return lock_; }
  TCustomRecord* Parent() const { return parent_; }
  TDrvList* Drivers() const { return drivers_; }
  TDrvHolder* Driver() const { return driver_; }
  QHandle Handle() const { return handle_; }
  uint32_t UidHash() const { return uid_hash_; }
  int32_t DataSetType() const { return data_set_type_; }

 protected:
  // Reports open levels and closes them, returns the handle and releases the parent. Never
  // raises.
  ~TCustomSet() override;

  // The hooks around the lock boundaries; empty here.
  virtual void BeforeEndRead() {}
  virtual void AfterEndRead() {}
  virtual void BeforeEndWrite() {}
  virtual TCustomSet* AfterEndWrite() { return this; }
  // The set's last open level closed inside a write operation that another set of the same data
  // set holds on this thread: the lock, the server and the driver are not involved and the hooks
  // above do not run. The write level may be re-entered here. Empty here.
  virtual void AfterNestedEnd() {}

  // A record object of the set's record class for the handle, initialised.
  virtual TCustomRecord* CreateRecord(QHandle handle);
  // The field that holds a record's name: tag 1 unless the record class keeps it elsewhere.
  virtual uint32_t NameTag() const { return 1; }

  // Reports the levels still open and closes them, so that the destructor of a set with hooks
  // can run them while the set is still whole. Never raises.
  void CloseOpenLevels();

 private:
  // Tells a server running on this machine, in direct mode.
  void NotifyServer(uint32_t message);
  void CheckCorruption();

  int32_t read_count_ = 0;
  int32_t write_count_ = 0;
  bool corrupted_ = false;
  bool track_changes_ = false;
  int64_t stamp_at_release_ = 0;
  int64_t stamp_at_acquire_ = 0;
  TReadWriteLock* lock_ = nullptr;
  TCustomRecord* parent_ = nullptr;
  TDrvList* drivers_ = nullptr;
  TDrvHolder* driver_ = nullptr;
  QHandle handle_ = 0;
  uint32_t uid_hash_ = 0xFFFFFFFF;
  int32_t data_set_type_ = 0;
  // The per-data-set entry acquired by Init, released by the destructor.
  TSynchroList* synchro_list_ = nullptr;
  // A set whose type has no shared lock serialises through its own.
  TReadWriteLock own_lock_;
};

// Creates a set of class S and runs its Init.
template <typename S, typename... Args>
S* MakeSet(Args&&... args) {
  S* set = new S(std::forward<Args>(args)...);
  try {
    set->Init();
  } catch (...) {
    Release(set);
    throw;
  }
  return set;
}

// Holds one read or write level of a set for a scope.
class TReadOperation {
 public:
  explicit TReadOperation(TCustomSet& set) : set_(set) { set_.BeginRead(); }
  // A failure to close goes to the error hook.
  ~TReadOperation();
  TReadOperation(const TReadOperation&) = delete;
  TReadOperation& operator=(const TReadOperation&) = delete;

 private:
  TCustomSet& set_;
};

class TWriteOperation {
 public:
  explicit TWriteOperation(TCustomSet& set) : set_(set) { set_.BeginWrite(); }
  // A failure to close goes to the error hook.
  ~TWriteOperation();
  TWriteOperation(const TWriteOperation&) = delete;
  TWriteOperation& operator=(const TWriteOperation&) = delete;

 private:
  TCustomSet& set_;
};

// A record or set reference released at the end of a scope.
template <typename T>
class TRefHolder {
 public:
  explicit TRefHolder(T* object = nullptr) : object_(object) {}
  ~TRefHolder() { Release(object_); }
  TRefHolder(const TRefHolder&) = delete;
  TRefHolder& operator=(const TRefHolder&) = delete;
  TRefHolder(TRefHolder&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  TRefHolder& operator=(TRefHolder&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Hands the reference to the caller.
  T* release() { return std::exchange(object_, nullptr); }
  void reset(T* object = nullptr) {
    Release(object_);
    object_ = object;
  }

 private:
  T* object_;
};

}  // namespace quillon

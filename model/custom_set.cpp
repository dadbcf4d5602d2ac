/*
 * Wraps one driver data set in a reference-counted object whose read and write levels nest. The
 * counters track depth, and only the outermost Begin or End touches the shared lock, tells a local
 * server, and calls the driver's begin and end hooks with optional change stamps. Init must run
 * once after construction to choose the lock and hash the UID, and the destructor undoes that
 * choice. Record operations open a TReadOperation or TWriteOperation for their scope, so they can
 * be called with or without a level already open.
 */
#include "model/custom_set.h"

#include <exception>
#include <string>

#include "drivers/driver_hooks.h"
#include "drivers/shared_block.h"
#include "foundation/counted_value.h"
#include "foundation/crc32.h"
#include "model/custom_record.h"

namespace quillon {

// The parent is only AddRef'd here; the matching Release is the last step of the destructor.
TCustomSet::TCustomSet(TDrvList* drivers, TDrvHolder* driver, QHandle handle, int32_t type,
                       TCustomRecord* parent)
    : drivers_(drivers), driver_(driver), handle_(handle), data_set_type_(type) {
  if (parent != nullptr) parent_ = static_cast<TCustomRecord*>(parent->AddRef());
}

void TCustomSet::Init() {
  const uint8_t* uid = driver_->GetDataSetUID(handle_);
  const uint32_t length = CountedLength(uid);
  // The hash covers the UID bytes after the four-byte counted length. An empty UID keeps the
  // all-ones default, so every such set maps to the same synchro entry.
  uid_hash_ = length == 0 ? 0xFFFFFFFF : Crc32Register(uid + 4, length);

  // The lock is chosen in this order: a lock the driver holds for the whole type, else an entry
  // shared by every set with the same UID hash in the type's synchro list, else this set's own
  // lock.
  lock_ = driver_->TypeLock(data_set_type_);
  if (lock_ == nullptr) {
    if (TSynchroList* list = driver_->SynchroListFor(data_set_type_)) {
      TSynchroEntry* entry = nullptr;
      list->Acquire(uid_hash_, entry);
      // This is recorded only after Acquire returns, so the destructor releases the entry only
      // when it was acquired.
      synchro_list_ = list;
      lock_ = &entry->lock;
    } else {
      lock_ = &own_lock_;
    }
  }
}

TCustomSet::~TCustomSet() {
  // Levels are closed before the handle is freed because EndRead and EndWrite still pass handle_
  // to the driver.
  CloseOpenLevels();
  if (handle_ != 0) driver_->FreeHandle(handle_);
  if (synchro_list_ != nullptr) synchro_list_->Release(uid_hash_);
  Release(parent_);
}

void TCustomSet::CloseOpenLevels() {
  if (read_count_ > 0) {
    ReportToErrorHook("Unclosed read operations (" + std::to_string(read_count_) + ")");
  }
  if (write_count_ > 0) {
    ReportToErrorHook("Unclosed write operations (" + std::to_string(write_count_) + ")");
  }
  try {
    // Reads can only nest inside writes, so they close first.
    while (read_count_ > 0) EndRead();
    while (write_count_ > 0) EndWrite();
  } catch (const std::exception& error) {
    // The counters are forced to zero so the destructor can go on to free the handle and release
    // the synchro entry.
    read_count_ = 0;
    write_count_ = 0;
    ReportToErrorHook(error.what());
  } catch (...) {
    // This runs from destructors, where nothing may leave.
    read_count_ = 0;
    write_count_ = 0;
  }
}

void TCustomSet::NotifyServer(uint32_t message) {
  // Outside direct mode, or without a link block, the server is not told.
  if (!DirectMode()) return;
  TSharedBlock* block = LinkBlock();
  if (block == nullptr) return;
  try {
    block->Notify(driver_->DriverGuid(), data_set_type_, uid_hash_, message);
  } catch (const std::exception& error) {
    // The server only misses a hint; the operation itself goes on.
    ReportToErrorHook(error.what());
  }
}

void TCustomSet::BeginRead() {
  // A nested level only counts; the lock, the server and the driver already saw the outermost
  // Begin.
  if (read_count_ > 0) {
    ++read_count_;
    return;
  }
  // The counter is set only after the lock call returns, so a throwing lock leaves the set at
  // depth 0. When BeginReadLock returns true, the level is counted but the server and driver are
  // not told.
  const bool reentry = lock_->BeginReadLock();
  read_count_ = 1;
  if (reentry) return;
  NotifyServer(kMsgBeginRead);
  // With change tracking on, the driver gets the address of stamp_at_acquire_; otherwise it gets
  // nil.
  driver_->OnBeginRead(handle_, track_changes_ ? &stamp_at_acquire_ : nullptr);
}

void TCustomSet::EndRead() {
  // EndRead at depth 0 is ignored.
  if (read_count_ <= 0) return;
  if (--read_count_ > 0) return;
  // While this thread holds the write side, only the read lock is dropped. Server, driver and
  // hooks are skipped, and AfterNestedEnd runs only when this set has no write level open.
  if (lock_->IsWriter()) {
    lock_->EndReadLock();
    if (write_count_ == 0) AfterNestedEnd();
    return;
  }
  NotifyServer(kMsgEndRead);
  // Copying the acquire stamp makes Changed false after a plain read unless the stamp is 0; for
  // example, acquire 7 gives release 7 and Changed() is false.
  stamp_at_release_ = stamp_at_acquire_;
  BeforeEndRead();
  driver_->OnEndRead(handle_, nullptr);
  lock_->EndReadLock();
  AfterEndRead();
  // This runs after the lock is released, so Repair can take a fresh write level.
  CheckCorruption();
}

void TCustomSet::CheckCorruption() {
  // The repair path is taken when either the cached flag or the driver's corruption query is set.
  if (!corrupted_ && driver_->DoSpecial(handle_, kSpecialIsCorrupted, 0) == 0) return;
  ReportToErrorHook("Database is corrupted. Starting repair...");
  bool repaired = false;
  try {
    repaired = Repair();
  } catch (const std::exception& error) {
    // The repair needs the write level, which a read level held elsewhere by this thread bars.
    ReportToErrorHook(error.what());
  }
  ReportToErrorHook(repaired ? "Database was successfully repaired"
                             : "!!!Database repairing failed!!!");
}

void TCustomSet::BeginWrite() {
  if (write_count_ > 0) {
    ++write_count_;
    return;
  }
  const bool reentry = lock_->BeginWriteLock();
  write_count_ = 1;
  // As with reads, when BeginWriteLock returns true the level is counted without telling the
  // server or driver.
  if (reentry) return;
  NotifyServer(kMsgBeginWrite);
  driver_->OnBeginWrite(handle_, track_changes_ ? &stamp_at_acquire_ : nullptr);
}

void TCustomSet::EndWrite() {
  if (write_count_ <= 0) return;
  if (--write_count_ > 0) return;
  // Mirrors EndRead: a recursive writer only drops its write lock, and AfterNestedEnd runs when no
  // read level of this set remains.
  if (lock_->IsRecursiveWriter()) {
    lock_->EndWriteLock();
    if (read_count_ == 0) AfterNestedEnd();
    return;
  }
  NotifyServer(kMsgEndWrite);
  BeforeEndWrite();
  // When tracking, the driver receives stamp_at_release_ here, to be compared with
  // stamp_at_acquire_ from the begin call; for example, 7 at begin and 9 at end makes Changed
  // true.
  driver_->OnEndWrite(handle_, track_changes_ ? &stamp_at_release_ : nullptr);
  lock_->EndWriteLock();
  AfterEndWrite();
}

bool TCustomSet::Changed() const {
  // A set that has never been stamped always reports a change.
  return stamp_at_release_ != stamp_at_acquire_ || stamp_at_acquire_ == 0;
}

int32_t TCustomSet::RecordCount() {
  // The operation holds a read level until return, even when the driver throws.
  TReadOperation operation(*this);
  return driver_->GetRecordCount(handle_);
}

bool TCustomSet::ForEachHandle(const std::function<bool(QHandle record)>& callback) {
  TReadOperation operation(*this);
  return driver_->EnumRecords(handle_, callback);
}

bool TCustomSet::IsCorrupted() {
  return corrupted_ || driver_->DoSpecial(handle_, kSpecialIsCorrupted, 0) != 0;
}

bool TCustomSet::Repair() {
  TWriteOperation operation(*this);
  // A driver result of 0 means not repaired, and the corrupted flag then stays as it was.
  if (driver_->DoSpecial(handle_, kSpecialRepair, 0) == 0) return false;
  corrupted_ = false;
  return true;
}

void TCustomSet::Clear() {
  TWriteOperation operation(*this);
  driver_->ClearDataSet(handle_);
}

bool TCustomSet::Exists(std::string_view name) {
  TReadOperation operation(*this);
  const std::vector<uint8_t> item = StrToItem(NameTag(), name);
  return driver_->CountByValue(handle_, item.data(), 0) != 0;
}

TCustomRecord* TCustomSet::CreateRecord(QHandle handle) {
  auto* record = new TCustomRecord(this, handle);
  record->Init();
  return record;
}

TCustomRecord* TCustomSet::FindRecord(const uint8_t* key) {
  TReadOperation operation(*this);
  const QHandle record = driver_->GetRecordHandle(handle_, key);
  return record == 0 ? nullptr : CreateRecord(record);
}

TCustomRecord* TCustomSet::NextRecordObject(TCustomRecord* after, bool release) {
  // Declared before the read operation so that `after` is released only once the level has closed
  // and its handle has been read.
  TRefHolder<TCustomRecord> released(release ? after : nullptr);
  TReadOperation operation(*this);
  const QHandle record = driver_->NextRecord(handle_, after ? after->Handle() : 0);
  return record == 0 ? nullptr : CreateRecord(record);
}

TCustomRecord* TCustomSet::NewRecordObject() {
  return CreateRecord(0);
}

bool TCustomSet::ForEachRecord(const std::function<bool(TCustomRecord& record)>& callback) {
  return ForEachHandle([&](QHandle handle) {
    // The temporary record is released when the callback returns, so a callback that keeps it must
    // take its own reference.
    TRefHolder<TCustomRecord> record(CreateRecord(handle));
    return callback(*record);
  });
}

TCustomRecord* TCustomSet::InsertRecordBlock(const uint8_t* block) {
  TWriteOperation operation(*this);
  QHandle record = 0;
  // A nonzero driver result is failure, and any handle the driver still returned is freed.
  if (driver_->InsertRecord(handle_, block, &record) != 0) {
    if (record != 0) driver_->FreeHandle(record);
    return nullptr;
  }
  return record == 0 ? nullptr : CreateRecord(record);
}

bool TCustomSet::UpdateRecordBlock(const uint8_t* changes, const uint8_t* key) {
  TWriteOperation operation(*this);
  // Success is a driver result of 0.
  return driver_->UpdateRecord(handle_, changes, key) == 0;
}

bool TCustomSet::DeleteRecordByKey(const uint8_t* key) {
  TWriteOperation operation(*this);
  // True when the driver returns nonzero.
  return driver_->DeleteRecord(handle_, key) != 0;
}

TReadOperation::~TReadOperation() {
  try {
    set_.EndRead();
  } catch (const std::exception& error) {
    ReportToErrorHook(error.what());
  }
}

TWriteOperation::~TWriteOperation() {
  try {
    set_.EndWrite();
  } catch (const std::exception& error) {
    ReportToErrorHook(error.what());
  }
}

}  // namespace quillon

#pragma once
// One storage driver behind exception-safe wrappers. Three kinds exist: a holder that loads a
// driver library by file name and binds its exports by their exact names (this class), the
// built-in driver whose operations are functions of this program (BindOperations), and the remote
// driver, which overrides the virtual operations. Each holder also keeps the reader/writer locks
// of its data sets.
//
// Wrapper rules: a missing operation gives the neutral result (0 or nil) without a call; an
// exception inside an operation is swallowed, "[" + DriverName + "] Unexpected exception in '" +
// export name + "'" goes to the driver log hook, and the neutral result is returned. InsertRecord
// and UpdateRecord, whose 0 means success, give -1 instead.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "drivers/driver_abi.h"
#include "drivers/read_write_lock.h"
#include "drivers/synchro_list.h"
#include "foundation/guid.h"
#include "platform/dynamic_library.h"

namespace quillon {

class TDrvHolder {
 public:
  // Names longer than 255 characters are cut there. The holder starts unloaded.
  TDrvHolder(std::string_view name, const TGuid& guid);
  TDrvHolder(const TDrvHolder&) = delete;
  TDrvHolder& operator=(const TDrvHolder&) = delete;
  // Unloads the driver.
  virtual ~TDrvHolder();

  // Finalizes and frees a library loaded before, loads the library at file_name and binds every
  // export found under its exact name (missing ones stay nil). False when the library does not
  // load.
  virtual bool Load(const std::string& file_name);
  // When loaded: Finalize, then free the library and forget the operations.
  virtual void Unload();
  // Makes the holder serve the given operations, as a loaded library would, without a library;
  // a driver loaded before is unloaded first.
  void BindOperations(const TDriverOps& ops);

  bool Loaded() const { return loaded_; }
  const std::string& DriverName() const { return name_; }
  const TGuid& DriverGuid() const { return guid_; }
  const TDriverOps& Operations() const { return ops_; }
  // The reason the last Load failed.
  const std::string& LoadError() const { return load_error_; }

  // One wrapper per export, in export order.
  virtual int32_t Initialize(TDrvLogHook log_hook, const char* ini_file);
  virtual int32_t Finalize();
  virtual void FreeHandle(QHandle handle);
  virtual QHandle GetDataSetHandle(int32_t type, const uint8_t* params, const TParentChain* chain);
  virtual int32_t GetDataSetType(QHandle data_set);
  virtual const uint8_t* GetDataSetUID(QHandle data_set);
  virtual int32_t GetRecordCount(QHandle data_set);
  virtual QHandle GetRecordHandle(QHandle data_set, const uint8_t* key);
  virtual QHandle NextRecord(QHandle data_set, QHandle record);
  virtual const uint8_t* GetField(QHandle record, int32_t tag);
  virtual const uint8_t* GetRecord(QHandle record);
  virtual int32_t GetFieldLength(QHandle record, int32_t tag);
  virtual int32_t GetRecordLength(QHandle record);
  virtual int32_t GetFieldPosition(QHandle record, int32_t tag);
  virtual void SetFieldPosition(QHandle record, int32_t tag, int32_t position);
  virtual int32_t ReadFieldData(QHandle record, int32_t tag, int32_t count, void* buffer);
  // 0 on success. The out handle is 0 unless the driver sets it.
  virtual int32_t InsertRecord(QHandle data_set, const uint8_t* block, QHandle* record);
  virtual int32_t UpdateRecord(QHandle data_set, const uint8_t* changes, const uint8_t* key);
  virtual int32_t DeleteRecord(QHandle data_set, const uint8_t* key);
  // Calls never overlap: they run under the holder's critical section.
  virtual const uint8_t* GetNewKey(int32_t type, const TParentChain* chain);
  virtual const uint8_t* GetExistKey(int32_t type, const TParentChain* chain,
                                     const TParentChain* second_chain);
  virtual void ClearDataSet(QHandle data_set);
  virtual void BeginFieldUpdate(QHandle record, int32_t tag);
  virtual void EndFieldUpdate(QHandle record, int32_t tag);
  virtual int32_t WriteFieldData(QHandle record, int32_t tag, int32_t count, const void* buffer);
  virtual QHandle NextRecordByValue(QHandle data_set, QHandle record, int32_t match,
                                    const uint8_t* item);
  virtual int32_t CountByValue(QHandle data_set, const uint8_t* item, int32_t match);
  virtual intptr_t DoSpecial(QHandle handle, int32_t code, intptr_t param);
  // The lock-boundary wrappers. With a stamp pointer, the 8 bytes are zeroed and filled by
  // DoSpecial(data_set, 4, stamp): after the export at the beginning of an operation, before it
  // at the end.
  virtual void OnBeginRead(QHandle data_set, int64_t* stamp);
  virtual void OnEndRead(QHandle data_set, int64_t* stamp);
  virtual void OnBeginWrite(QHandle data_set, int64_t* stamp);
  virtual void OnEndWrite(QHandle data_set, int64_t* stamp);

  // Walks the records of a data set from the first. For each record handle the following one is
  // fetched first; then the callback receives the handle and owns it (it must free it or wrap it
  // in a record). A false from the callback frees the following handle and stops with false; true
  // when the end was reached. An exception is caught, "[" + DriverName + "] Unexpected exception
  // in 'TDrvHolder.EnumRecords'" goes to the error hook, and the result is false.
  bool EnumRecords(QHandle data_set, const std::function<bool(QHandle record)>& callback);

  // The reader of this driver's fields for parent chains: the GetField operation, or a stub that
  // returns nil when there is none.
  virtual TFieldReader FieldReader() const;

  // The fixed lock of a top-level data-set type (1, 2, 6 to 10, 14, 15, 17 to 20, 24, 26, 32);
  // nil for other types.
  TReadWriteLock* TypeLock(int32_t type);
  // The per-data-set lock list of types 3 (users), 4 (folders), 5 (messages) and 31 (access
  // lists); nil for other types.
  TSynchroList* SynchroListFor(int32_t type);
  // The fourth list, which no data-set type uses.
  TSynchroList& SpareList() { return spare_list_; }

 protected:
  // Runs `call`, turning an exception into the neutral result and the driver log message.
  template <typename R, typename F>
  R Guard(int export_index, R neutral, F&& call) {
    try {
      return call();
    } catch (...) {
      ReportException(export_index);
      return neutral;
    }
  }
  template <typename F>
  void GuardVoid(int export_index, F&& call) {
    try {
      call();
    } catch (...) {
      ReportException(export_index);
    }
  }
  void ReportException(int export_index) const;

 private:
  void ReleaseDriver();

  bool loaded_ = false;
  std::unique_ptr<platform::DynamicLibrary> library_;
  std::mutex key_section_;
  TDriverOps ops_;
  std::string name_;
  TGuid guid_;
  std::string load_error_;
  TReadWriteLock groups_lock_;
  TReadWriteLock domains_lock_;
  TSynchroList users_list_;
  TFoldersSL folders_list_;
  TMessagesSL messages_list_;
  TSynchroList spare_list_;
  TSynchroList acls_list_;
  TReadWriteLock type_locks_[24];
};

}  // namespace quillon

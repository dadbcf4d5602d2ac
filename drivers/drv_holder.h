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

#define QUILLON_DRIVER_WRAPPER(name, result, params, args) virtual result name params;
#define QUILLON_DRIVER_BOUNDARY_WRAPPER(name, result, params, args) \
  virtual void name(QHandle data_set, int64_t* stamp);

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

  // One wrapper per export, in export order (QUILLON_DRIVER_CALLS in driver_abi.h). InsertRecord
  // gives 0 on success and its out handle stays 0 unless the driver sets it; GetNewKey calls
  // never overlap (they run under the holder's critical section).
  QUILLON_DRIVER_CALLS(QUILLON_DRIVER_WRAPPER)
  // The lock-boundary wrappers. With a stamp pointer, the 8 bytes are zeroed and filled by
  // DoSpecial(data_set, 4, stamp): after the export at the beginning of an operation, before it
  // at the end.
  QUILLON_DRIVER_BOUNDARIES(QUILLON_DRIVER_BOUNDARY_WRAPPER)

  // Walks the records of a data set from the first. For each record handle the following one is
  // fetched first; then the callback receives the handle and owns it (it must free it or wrap it
  // in a record). A false from the callback frees the following handle and stops with false; true
  // when the end was reached. A failure the callback raises (std::runtime_error) is caught,
  // "[" + DriverName + "] Unexpected exception in 'TDrvHolder.EnumRecords'" goes to the error
  // hook, and the result is false; other exceptions pass on, the following handle freed.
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
  // Runs `call`, turning an exception into the neutral result and the driver log message. The
  // driver is outside code behind a C interface: whatever it raises stops here.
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
#undef QUILLON_DRIVER_WRAPPER
#undef QUILLON_DRIVER_BOUNDARY_WRAPPER

}  // namespace quillon

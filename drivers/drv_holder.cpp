/*
 * Wraps one storage driver, loaded from a dynamic library or bound to in-program operations. Each
 * wrapper returns a fallback when the export is missing, and otherwise calls the export through
 * Guard or GuardVoid with that fallback. Load or BindOperations must come before any call.
 * ReleaseDriver finalizes, clears the operation table and drops the library, and it runs before
 * every rebind and in the destructor. Read and write notifications can also fetch a stamp through
 * DoSpecial, and the holder owns per-type read-write locks and synchronisation lists.
 */
#include "drivers/drv_holder.h"

#include <stdexcept>
#include <utility>

#include "drivers/driver_hooks.h"

namespace quillon {

namespace {

using namespace driver_export;

// The constructor cuts longer names to this many characters.
constexpr size_t kMaxDriverNameLength = 255;

// InsertRecord and UpdateRecord report success as 0, so their neutral result is a failure.
constexpr int32_t kFailedResult = -1;

// FieldReader uses this when the driver exports no GetField, so callers always receive a callable
// that returns nil.
const uint8_t* NoFieldReader(QHandle, int32_t) {
  return nullptr;
}

// The slot of each top-level data-set type in the holder's table of 24 locks; -1 for none.
int TypeLockSlot(int32_t type) {
  switch (type) {
    case kIpHostRules:
      return 0;
    case kAddressRules:
      return 1;
    case kIpBlackList:
      return 2;
    case kHostBlackList:
      return 3;
    case kAddrBlackList:
      return 4;
    case kIpWhiteList:
      return 8;
    case kHostWhiteList:
      return 9;
    case kAddrWhiteList:
      return 10;
    case kSchedules:
      return 14;
    case kOptionSections:
      return 15;
    case kEtrnAtrns:
      return 16;
    case kRemotePops:
      return 17;
    case kGlobalAdmins:
      return 19;
    case kMsgAudits:
      return 23;
    default:
      return -1;
  }
}

}  // namespace

TDrvHolder::TDrvHolder(std::string_view name, const TGuid& guid)
    : name_(name.substr(0, kMaxDriverNameLength)), guid_(guid) {}

TDrvHolder::~TDrvHolder() {
  // Virtual calls from here reach this class's versions only, which is what releasing needs.
  ReleaseDriver();
}

void TDrvHolder::ReleaseDriver() {
  // Does nothing unless Load or BindOperations succeeded, so repeated calls and calls on a fresh
  // holder have no effect.
  if (!loaded_) return;
  // The qualified call runs this class's Finalize even when a subclass overrides it. It runs
  // before the library is released, while the export is still mapped.
  TDrvHolder::Finalize();
  // With the table cleared, every wrapper returns its fallback until a driver is bound again.
  ops_ = TDriverOps{};
  library_.reset();
  loaded_ = false;
}

bool TDrvHolder::Load(const std::string& file_name) {
  // A holder can be reloaded, and the previous driver is finalized and released first.
  ReleaseDriver();
  library_ = platform::LoadDynamicLibrary(file_name, &load_error_);
  if (!library_) return false;
  // loaded_ is set before binding, so ReleaseDriver later finalizes and drops the library even
  // when some exports are absent.
  loaded_ = true;
  ops_ = BindDriverExports(*library_);
  return true;
}

void TDrvHolder::Unload() {
  ReleaseDriver();
}

void TDrvHolder::BindOperations(const TDriverOps& ops) {
  ReleaseDriver();
  // Bound operations have no library. loaded_ still marks them, so ReleaseDriver finalizes through
  // them.
  ops_ = ops;
  loaded_ = true;
}

void TDrvHolder::ReportException(int export_index) const {
  // export_index indexes kDriverExportNames, so it must be one of the export constants such as
  // kInitialize.
  LogDriverMessage("[" + name_ + "] Unexpected exception in '" + kDriverExportNames[export_index] +
                   "'");
}

int32_t TDrvHolder::Initialize(TDrvLogHook log_hook, const char* ini_file) {
  // 0 is the failure result both for a missing export and for the Guard fallback. The registry
  // treats 0 as a failed initialization.
  if (!ops_.Initialize) return 0;
  return Guard(kInitialize, 0, [&] { return ops_.Initialize(log_hook, ini_file); });
}

int32_t TDrvHolder::Finalize() {
  if (!ops_.Finalize) return 0;
  return Guard(kFinalize, 0, [&] { return ops_.Finalize(); });
}

void TDrvHolder::FreeHandle(QHandle handle) {
  if (!ops_.FreeHandle) return;
  GuardVoid(kFreeHandle, [&] { ops_.FreeHandle(handle); });
}

QHandle TDrvHolder::GetDataSetHandle(int32_t type, const uint8_t* params,
                                     const TParentChain* chain) {
  if (!ops_.GetDataSetHandle) return 0;
  // Spelling the fallback as QHandle{0}, and below as a cast nullptr, gives it the export's own
  // result type.
  return Guard(kGetDataSetHandle, QHandle{0},
               [&] { return ops_.GetDataSetHandle(type, params, chain); });
}

int32_t TDrvHolder::GetDataSetType(QHandle data_set) {
  if (!ops_.GetDataSetType) return 0;
  return Guard(kGetDataSetType, 0, [&] { return ops_.GetDataSetType(data_set); });
}

const uint8_t* TDrvHolder::GetDataSetUID(QHandle data_set) {
  if (!ops_.GetDataSetUID) return nullptr;
  return Guard(kGetDataSetUID, static_cast<const uint8_t*>(nullptr),
               [&] { return ops_.GetDataSetUID(data_set); });
}

int32_t TDrvHolder::GetRecordCount(QHandle data_set) {
  if (!ops_.GetRecordCount) return 0;
  return Guard(kGetRecordCount, 0, [&] { return ops_.GetRecordCount(data_set); });
}

QHandle TDrvHolder::GetRecordHandle(QHandle data_set, const uint8_t* key) {
  if (!ops_.GetRecordHandle) return 0;
  return Guard(kGetRecordHandle, QHandle{0}, [&] { return ops_.GetRecordHandle(data_set, key); });
}

QHandle TDrvHolder::NextRecord(QHandle data_set, QHandle record) {
  if (!ops_.NextRecord) return 0;
  return Guard(kNextRecord, QHandle{0}, [&] { return ops_.NextRecord(data_set, record); });
}

const uint8_t* TDrvHolder::GetField(QHandle record, int32_t tag) {
  if (!ops_.GetField) return nullptr;
  return Guard(kGetField, static_cast<const uint8_t*>(nullptr),
               [&] { return ops_.GetField(record, tag); });
}

const uint8_t* TDrvHolder::GetRecord(QHandle record) {
  if (!ops_.GetRecord) return nullptr;
  return Guard(kGetRecord, static_cast<const uint8_t*>(nullptr),
               [&] { return ops_.GetRecord(record); });
}

int32_t TDrvHolder::GetFieldLength(QHandle record, int32_t tag) {
  if (!ops_.GetFieldLength) return 0;
  return Guard(kGetFieldLength, 0, [&] { return ops_.GetFieldLength(record, tag); });
}

int32_t TDrvHolder::GetRecordLength(QHandle record) {
  if (!ops_.GetRecordLength) return 0;
  return Guard(kGetRecordLength, 0, [&] { return ops_.GetRecordLength(record); });
}

int32_t TDrvHolder::GetFieldPosition(QHandle record, int32_t tag) {
  if (!ops_.GetFieldPosition) return 0;
  return Guard(kGetFieldPosition, 0, [&] { return ops_.GetFieldPosition(record, tag); });
}

void TDrvHolder::SetFieldPosition(QHandle record, int32_t tag, int32_t position) {
  if (!ops_.SetFieldPosition) return;
  GuardVoid(kSetFieldPosition, [&] { ops_.SetFieldPosition(record, tag, position); });
}

int32_t TDrvHolder::ReadFieldData(QHandle record, int32_t tag, int32_t count, void* buffer) {
  if (!ops_.ReadFieldData) return 0;
  return Guard(kReadFieldData, 0, [&] { return ops_.ReadFieldData(record, tag, count, buffer); });
}

int32_t TDrvHolder::InsertRecord(QHandle data_set, const uint8_t* block, QHandle* record) {
  // The out handle is zeroed first, so after a missing export or a caught exception the caller
  // sees 0 instead of an old value.
  if (record) *record = 0;
  if (!ops_.InsertRecord) return kFailedResult;
  return Guard(kInsertRecord, kFailedResult,
               [&] { return ops_.InsertRecord(data_set, block, record); });
}

int32_t TDrvHolder::UpdateRecord(QHandle data_set, const uint8_t* changes, const uint8_t* key) {
  if (!ops_.UpdateRecord) return kFailedResult;
  return Guard(kUpdateRecord, kFailedResult,
               [&] { return ops_.UpdateRecord(data_set, changes, key); });
}

int32_t TDrvHolder::DeleteRecord(QHandle data_set, const uint8_t* key) {
  if (!ops_.DeleteRecord) return 0;
  return Guard(kDeleteRecord, 0, [&] { return ops_.DeleteRecord(data_set, key); });
}

const uint8_t* TDrvHolder::GetNewKey(int32_t type, const TParentChain* chain) {
  if (!ops_.GetNewKey) return nullptr;
  // Only new-key requests are serialised per holder, so no two threads ask this driver for a new
  // key at once.
  std::lock_guard lock(key_section_);
  return Guard(kGetNewKey, static_cast<const uint8_t*>(nullptr),
               [&] { return ops_.GetNewKey(type, chain); });
}

const uint8_t* TDrvHolder::GetExistKey(int32_t type, const TParentChain* chain,
                                       const TParentChain* second_chain) {
  if (!ops_.GetExistKey) return nullptr;
  return Guard(kGetExistKey, static_cast<const uint8_t*>(nullptr),
               [&] { return ops_.GetExistKey(type, chain, second_chain); });
}

void TDrvHolder::ClearDataSet(QHandle data_set) {
  if (!ops_.ClearDataSet) return;
  GuardVoid(kClearDataSet, [&] { ops_.ClearDataSet(data_set); });
}

void TDrvHolder::BeginFieldUpdate(QHandle record, int32_t tag) {
  if (!ops_.BeginFieldUpdate) return;
  GuardVoid(kBeginFieldUpdate, [&] { ops_.BeginFieldUpdate(record, tag); });
}

void TDrvHolder::EndFieldUpdate(QHandle record, int32_t tag) {
  if (!ops_.EndFieldUpdate) return;
  GuardVoid(kEndFieldUpdate, [&] { ops_.EndFieldUpdate(record, tag); });
}

int32_t TDrvHolder::WriteFieldData(QHandle record, int32_t tag, int32_t count, const void* buffer) {
  if (!ops_.WriteFieldData) return 0;
  return Guard(kWriteFieldData, 0, [&] { return ops_.WriteFieldData(record, tag, count, buffer); });
}

QHandle TDrvHolder::NextRecordByValue(QHandle data_set, QHandle record, int32_t match,
                                      const uint8_t* item) {
  if (!ops_.NextRecordByValue) return 0;
  return Guard(kNextRecordByValue, QHandle{0},
               [&] { return ops_.NextRecordByValue(data_set, record, match, item); });
}

int32_t TDrvHolder::CountByValue(QHandle data_set, const uint8_t* item, int32_t match) {
  if (!ops_.CountByValue) return 0;
  return Guard(kCountByValue, 0, [&] { return ops_.CountByValue(data_set, item, match); });
}

intptr_t TDrvHolder::DoSpecial(QHandle handle, int32_t code, intptr_t param) {
  // Returns 0 without the export. The meaning of code and param belongs to the driver.
  if (!ops_.DoSpecial) return 0;
  return Guard(kDoSpecial, intptr_t{0}, [&] { return ops_.DoSpecial(handle, code, param); });
}

// Begin notifications call the driver first and fetch the stamp afterwards, while end
// notifications fetch it before notifying. Either way the stamp is read while the read or write is
// still open.
void TDrvHolder::OnBeginRead(QHandle data_set, int64_t* stamp) {
  if (ops_.OnBeginRead) GuardVoid(kOnBeginRead, [&] { ops_.OnBeginRead(data_set); });
  if (stamp) {
    *stamp = 0;
    // The stamp is reset first, so it stays 0 when DoSpecial is missing or fails. The stamp's
    // address is passed as the DoSpecial parameter.
    DoSpecial(data_set, kSpecialGetStamp, reinterpret_cast<intptr_t>(stamp));
  }
}

// Mirror of OnBeginRead: the stamp is fetched before the driver is told the read has ended.
void TDrvHolder::OnEndRead(QHandle data_set, int64_t* stamp) {
  if (stamp) {
    *stamp = 0;
    DoSpecial(data_set, kSpecialGetStamp, reinterpret_cast<intptr_t>(stamp));
  }
  if (ops_.OnEndRead) GuardVoid(kOnEndRead, [&] { ops_.OnEndRead(data_set); });
}

void TDrvHolder::OnBeginWrite(QHandle data_set, int64_t* stamp) {
  if (ops_.OnBeginWrite) GuardVoid(kOnBeginWrite, [&] { ops_.OnBeginWrite(data_set); });
  if (stamp) {
    *stamp = 0;
    DoSpecial(data_set, kSpecialGetStamp, reinterpret_cast<intptr_t>(stamp));
  }
}

// Mirror of OnBeginWrite: the stamp is fetched before the driver is told the write has ended.
void TDrvHolder::OnEndWrite(QHandle data_set, int64_t* stamp) {
  if (stamp) {
    *stamp = 0;
    DoSpecial(data_set, kSpecialGetStamp, reinterpret_cast<intptr_t>(stamp));
  }
  if (ops_.OnEndWrite) GuardVoid(kOnEndWrite, [&] { ops_.OnEndWrite(data_set); });
}

bool TDrvHolder::EnumRecords(QHandle data_set,
                             const std::function<bool(QHandle record)>& callback) {
  // The following handle is fetched before the callback runs, so the walk needs nothing from the
  // current record afterwards. Example with records A and B: current is A and next is B. If
  // callback(A) returns false, B is freed and false is returned. Otherwise B becomes current and
  // next returns to 0.
  QHandle next = 0;
  // The following handle is freed on every way out, an exception that passes on included.
  const auto free_next = [&] {
    if (next != 0) FreeHandle(std::exchange(next, 0));
  };
  try {
    QHandle current = NextRecord(data_set, 0);
    while (current != 0) {
      next = NextRecord(data_set, current);
      if (!callback(current)) {
        free_next();
        return false;
      }
      // next is zeroed as it becomes current, so free_next never frees the handle just passed to
      // the callback.
      current = std::exchange(next, 0);
    }
    return true;
  } catch (const std::runtime_error&) {
    free_next();
    ReportToErrorHook("[" + name_ + "] Unexpected exception in 'TDrvHolder.EnumRecords'");
    return false;
  } catch (...) {
    free_next();
    throw;
  }
}

TFieldReader TDrvHolder::FieldReader() const {
  // Returns the export itself instead of a guarded call, for callers that read fields directly.
  return ops_.GetField ? ops_.GetField : &NoFieldReader;
}

TReadWriteLock* TDrvHolder::TypeLock(int32_t type) {
  // Domains and groups have dedicated locks. Other types map through TypeLockSlot, and those
  // without a slot get nil.
  if (type == kDomains) return &domains_lock_;
  if (type == kGroups) return &groups_lock_;
  int slot = TypeLockSlot(type);
  return slot < 0 ? nullptr : &type_locks_[slot];
}

TSynchroList* TDrvHolder::SynchroListFor(int32_t type) {
  // Only these four types have a synchronisation list, and any other type gets nil.
  switch (type) {
    case kUsers:
      return &users_list_;
    case kFolders:
      return &folders_list_;
    case kMessages:
      return &messages_list_;
    case kAcls:
      return &acls_list_;
    default:
      return nullptr;
  }
}

}  // namespace quillon

#include "standins/storage_driver/driver_ops.h"

#include <exception>
#include <mutex>
#include <string>

#include "standins/storage_driver/sql_driver.h"

namespace quillon::sqldrv {

namespace {

std::recursive_mutex& Lock() {
  static std::recursive_mutex lock;
  return lock;
}

SqlDriver& Driver() {
  static SqlDriver driver;
  return driver;
}

// Runs one operation under the lock; what it raises becomes `failure`, reported. The neutral
// result alone would pass for "none" (no more records, no records), so the report is what tells
// a caller that the store could not be read.
template <typename Result, typename Work>
Result Guarded(const char* operation, Result failure, Work work) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  try {
    return work(Driver());
  } catch (const SqliteError& e) {
    Driver().Log(std::string(operation) + " failed: the database could not be used: " + e.what());
  } catch (const std::exception& e) {
    Driver().Log(std::string("Unexpected exception in '") + operation + "': " + e.what());
  } catch (...) {
    Driver().Log(std::string("Unexpected exception in '") + operation + "'");
  }
  return failure;
}

template <typename Work>
void GuardedVoid(const char* operation, Work work) {
  Guarded<int>(operation, 0, [&](SqlDriver& d) {
    work(d);
    return 0;
  });
}

int32_t Initialize(TDrvLogHook log_hook, const char* ini_file) {
  return Guarded<int32_t>("Initialize", 0,
                          [&](SqlDriver& d) { return d.Initialize(log_hook, ini_file); });
}
int32_t Finalize() {
  return Guarded<int32_t>("Finalize", 0, [&](SqlDriver& d) { return d.Finalize(); });
}
void FreeHandle(QHandle handle) {
  GuardedVoid("FreeHandle", [&](SqlDriver& d) { d.FreeHandle(handle); });
}
QHandle GetDataSetHandle(int32_t type, const uint8_t* params, const TParentChain* chain) {
  return Guarded<QHandle>("GetDataSetHandle", 0,
                          [&](SqlDriver& d) { return d.GetDataSetHandle(type, params, chain); });
}
int32_t GetDataSetType(QHandle data_set) {
  return Guarded<int32_t>("GetDataSetType", 0,
                          [&](SqlDriver& d) { return d.GetDataSetType(data_set); });
}
const uint8_t* GetDataSetUID(QHandle data_set) {
  return Guarded<const uint8_t*>("GetDataSetUID", nullptr,
                                 [&](SqlDriver& d) { return d.GetDataSetUID(data_set); });
}
int32_t GetRecordCount(QHandle data_set) {
  return Guarded<int32_t>("GetRecordCount", 0,
                          [&](SqlDriver& d) { return d.GetRecordCount(data_set); });
}
QHandle GetRecordHandle(QHandle data_set, const uint8_t* key) {
  return Guarded<QHandle>("GetRecordHandle", 0,
                          [&](SqlDriver& d) { return d.GetRecordHandle(data_set, key); });
}
QHandle NextRecord(QHandle data_set, QHandle record) {
  return Guarded<QHandle>("NextRecord", 0,
                          [&](SqlDriver& d) { return d.NextRecord(data_set, record); });
}
const uint8_t* GetField(QHandle record, int32_t tag) {
  return Guarded<const uint8_t*>("GetField", nullptr,
                                 [&](SqlDriver& d) { return d.GetField(record, tag); });
}
const uint8_t* GetRecord(QHandle record) {
  return Guarded<const uint8_t*>("GetRecord", nullptr,
                                 [&](SqlDriver& d) { return d.GetRecord(record); });
}
int32_t GetFieldLength(QHandle record, int32_t tag) {
  return Guarded<int32_t>("GetFieldLength", 0,
                          [&](SqlDriver& d) { return d.GetFieldLength(record, tag); });
}
int32_t GetRecordLength(QHandle record) {
  return Guarded<int32_t>("GetRecordLength", 0,
                          [&](SqlDriver& d) { return d.GetRecordLength(record); });
}
int32_t GetFieldPosition(QHandle record, int32_t tag) {
  return Guarded<int32_t>("GetFieldPosition", 0,
                          [&](SqlDriver& d) { return d.GetFieldPosition(record, tag); });
}
void SetFieldPosition(QHandle record, int32_t tag, int32_t position) {
  GuardedVoid("SetFieldPosition", [&](SqlDriver& d) { d.SetFieldPosition(record, tag, position); });
}
int32_t ReadFieldData(QHandle record, int32_t tag, int32_t count, void* buffer) {
  return Guarded<int32_t>("ReadFieldData", 0, [&](SqlDriver& d) {
    return d.ReadFieldData(record, tag, count, buffer);
  });
}
int32_t InsertRecord(QHandle data_set, const uint8_t* block, QHandle* record) {
  return Guarded<int32_t>("InsertRecord", kRefused,
                          [&](SqlDriver& d) { return d.InsertRecord(data_set, block, record); });
}
int32_t UpdateRecord(QHandle data_set, const uint8_t* changes, const uint8_t* key) {
  return Guarded<int32_t>("UpdateRecord", kRefused,
                          [&](SqlDriver& d) { return d.UpdateRecord(data_set, changes, key); });
}
int32_t DeleteRecord(QHandle data_set, const uint8_t* key) {
  return Guarded<int32_t>("DeleteRecord", 0,
                          [&](SqlDriver& d) { return d.DeleteRecord(data_set, key); });
}
const uint8_t* GetNewKey(int32_t type, const TParentChain* chain) {
  return Guarded<const uint8_t*>("GetNewKey", nullptr,
                                 [&](SqlDriver& d) { return d.GetNewKey(type, chain); });
}
const uint8_t* GetExistKey(int32_t type, const TParentChain* chain,
                           const TParentChain* second_chain) {
  return Guarded<const uint8_t*>("GetExistKey", nullptr, [&](SqlDriver& d) {
    return d.GetExistKey(type, chain, second_chain);
  });
}
void ClearDataSet(QHandle data_set) {
  GuardedVoid("ClearDataSet", [&](SqlDriver& d) { d.ClearDataSet(data_set); });
}
void BeginFieldUpdate(QHandle record, int32_t tag) {
  GuardedVoid("BeginFieldUpdate", [&](SqlDriver& d) { d.BeginFieldUpdate(record, tag); });
}
void EndFieldUpdate(QHandle record, int32_t tag) {
  GuardedVoid("EndFieldUpdate", [&](SqlDriver& d) { d.EndFieldUpdate(record, tag); });
}
int32_t WriteFieldData(QHandle record, int32_t tag, int32_t count, const void* buffer) {
  return Guarded<int32_t>("WriteFieldData", 0, [&](SqlDriver& d) {
    return d.WriteFieldData(record, tag, count, buffer);
  });
}
QHandle NextRecordByValue(QHandle data_set, QHandle record, int32_t match, const uint8_t* item) {
  return Guarded<QHandle>("NextRecordByValue", 0, [&](SqlDriver& d) {
    return d.NextRecordByValue(data_set, record, match, item);
  });
}
int32_t CountByValue(QHandle data_set, const uint8_t* item, int32_t match) {
  return Guarded<int32_t>("CountByValue", 0,
                          [&](SqlDriver& d) { return d.CountByValue(data_set, item, match); });
}
intptr_t DoSpecial(QHandle handle, int32_t code, intptr_t param) {
  return Guarded<intptr_t>("DoSpecial", 0,
                           [&](SqlDriver& d) { return d.DoSpecial(handle, code, param); });
}
void OnBeginRead(QHandle data_set) {
  GuardedVoid("OnBeginRead", [&](SqlDriver& d) { d.OnBeginRead(data_set); });
}
void OnEndRead(QHandle data_set) {
  GuardedVoid("OnEndRead", [&](SqlDriver& d) { d.OnEndRead(data_set); });
}
void OnBeginWrite(QHandle data_set) {
  GuardedVoid("OnBeginWrite", [&](SqlDriver& d) { d.OnBeginWrite(data_set); });
}
void OnEndWrite(QHandle data_set) {
  GuardedVoid("OnEndWrite", [&](SqlDriver& d) { d.OnEndWrite(data_set); });
}

}  // namespace

const TDriverOps& DriverOperations() {
  static const TDriverOps ops{
      Initialize,        Finalize,       FreeHandle,       GetDataSetHandle, GetDataSetType,
      GetDataSetUID,     GetRecordCount, GetRecordHandle,  NextRecord,       GetField,
      GetRecord,         GetFieldLength, GetRecordLength,  GetFieldPosition, SetFieldPosition,
      ReadFieldData,     InsertRecord,   UpdateRecord,     DeleteRecord,     GetNewKey,
      GetExistKey,       ClearDataSet,   BeginFieldUpdate, EndFieldUpdate,   WriteFieldData,
      NextRecordByValue, CountByValue,   DoSpecial,        OnBeginRead,      OnEndRead,
      OnBeginWrite,      OnEndWrite,
  };
  return ops;
}

}  // namespace quillon::sqldrv

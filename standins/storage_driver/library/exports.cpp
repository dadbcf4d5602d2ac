// The exports of the driver library: the 32 operations by their exact names, with C linkage.
// Everything else in the library stays hidden.
#include "drivers/driver_abi.h"
#include "standins/storage_driver/driver_ops.h"

#define QUILLON_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const quillon::TDriverOps& Ops() {
  return quillon::sqldrv::DriverOperations();
}

}  // namespace

QUILLON_EXPORT int32_t Initialize(TDrvLogHook log_hook, const char* ini_file) {
  return Ops().Initialize(log_hook, ini_file);
}
QUILLON_EXPORT int32_t Finalize() {
  return Ops().Finalize();
}
QUILLON_EXPORT void FreeHandle(QHandle handle) {
  Ops().FreeHandle(handle);
}
QUILLON_EXPORT QHandle GetDataSetHandle(int32_t type, const uint8_t* params,
                                        const TParentChain* chain) {
  return Ops().GetDataSetHandle(type, params, chain);
}
QUILLON_EXPORT int32_t GetDataSetType(QHandle data_set) {
  return Ops().GetDataSetType(data_set);
}
QUILLON_EXPORT const uint8_t* GetDataSetUID(QHandle data_set) {
  return Ops().GetDataSetUID(data_set);
}
QUILLON_EXPORT int32_t GetRecordCount(QHandle data_set) {
  return Ops().GetRecordCount(data_set);
}
QUILLON_EXPORT QHandle GetRecordHandle(QHandle data_set, const uint8_t* key) {
  return Ops().GetRecordHandle(data_set, key);
}
QUILLON_EXPORT QHandle NextRecord(QHandle data_set, QHandle record) {
  return Ops().NextRecord(data_set, record);
}
QUILLON_EXPORT const uint8_t* GetField(QHandle record, int32_t tag) {
  return Ops().GetField(record, tag);
}
QUILLON_EXPORT const uint8_t* GetRecord(QHandle record) {
  return Ops().GetRecord(record);
}
QUILLON_EXPORT int32_t GetFieldLength(QHandle record, int32_t tag) {
  return Ops().GetFieldLength(record, tag);
}
QUILLON_EXPORT int32_t GetRecordLength(QHandle record) {
  return Ops().GetRecordLength(record);
}
QUILLON_EXPORT int32_t GetFieldPosition(QHandle record, int32_t tag) {
  return Ops().GetFieldPosition(record, tag);
}
QUILLON_EXPORT void SetFieldPosition(QHandle record, int32_t tag, int32_t position) {
  Ops().SetFieldPosition(record, tag, position);
}
QUILLON_EXPORT int32_t ReadFieldData(QHandle record, int32_t tag, int32_t count, void* buffer) {
  return Ops().ReadFieldData(record, tag, count, buffer);
}
QUILLON_EXPORT int32_t InsertRecord(QHandle data_set, const uint8_t* block, QHandle* record) {
  return Ops().InsertRecord(data_set, block, record);
}
QUILLON_EXPORT int32_t UpdateRecord(QHandle data_set, const uint8_t* changes, const uint8_t* key) {
  return Ops().UpdateRecord(data_set, changes, key);
}
QUILLON_EXPORT int32_t DeleteRecord(QHandle data_set, const uint8_t* key) {
  return Ops().DeleteRecord(data_set, key);
}
QUILLON_EXPORT const uint8_t* GetNewKey(int32_t type, const TParentChain* chain) {
  return Ops().GetNewKey(type, chain);
}
QUILLON_EXPORT const uint8_t* GetExistKey(int32_t type, const TParentChain* chain,
                                          const TParentChain* second_chain) {
  return Ops().GetExistKey(type, chain, second_chain);
}
QUILLON_EXPORT void ClearDataSet(QHandle data_set) {
  Ops().ClearDataSet(data_set);
}
QUILLON_EXPORT void BeginFieldUpdate(QHandle record, int32_t tag) {
  Ops().BeginFieldUpdate(record, tag);
}
QUILLON_EXPORT void EndFieldUpdate(QHandle record, int32_t tag) {
  Ops().EndFieldUpdate(record, tag);
}
QUILLON_EXPORT int32_t WriteFieldData(QHandle record, int32_t tag, int32_t count,
                                      const void* buffer) {
  return Ops().WriteFieldData(record, tag, count, buffer);
}
QUILLON_EXPORT QHandle NextRecordByValue(QHandle data_set, QHandle record, int32_t match,
                                         const uint8_t* item) {
  return Ops().NextRecordByValue(data_set, record, match, item);
}
QUILLON_EXPORT int32_t CountByValue(QHandle data_set, const uint8_t* item, int32_t match) {
  return Ops().CountByValue(data_set, item, match);
}
QUILLON_EXPORT intptr_t DoSpecial(QHandle handle, int32_t code, intptr_t param) {
  return Ops().DoSpecial(handle, code, param);
}
QUILLON_EXPORT void OnBeginRead(QHandle data_set) {
  Ops().OnBeginRead(data_set);
}
QUILLON_EXPORT void OnEndRead(QHandle data_set) {
  Ops().OnEndRead(data_set);
}
QUILLON_EXPORT void OnBeginWrite(QHandle data_set) {
  Ops().OnBeginWrite(data_set);
}
QUILLON_EXPORT void OnEndWrite(QHandle data_set) {
  Ops().OnEndWrite(data_set);
}

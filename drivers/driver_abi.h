#pragma once
// The storage driver library interface: 32 exports with C linkage, looked up by their exact
// names. Values are 32-bit except handles, which are pointer-sized inside a process (a driver
// hands out pointers to its own objects). Counted values and record blocks are the tag-length
// forms: a counted value is a 32-bit length then that many bytes; a block is a 32-bit size word
// N then N bytes of tagged items. Pointers a driver returns stay valid until the handle they
// belong to is freed or the same operation is called again.

#include <cstddef>
#include <cstdint>

extern "C" {

typedef intptr_t QHandle;

// Receives one zero-terminated message from a driver.
typedef void (*TDrvLogHook)(const char* text);

// Reads a field of an ancestor record that another driver may own: the GetField export of the
// driver holding the record, or a stub that returns nullptr.
typedef const uint8_t* (*TFieldReader)(QHandle record, int32_t tag);

// One ancestor of a data set that belongs to a parent record.
struct TParentEntry {
  TFieldReader reader;
  QHandle record;
};

// The ancestors from the top: (domain) for users; (domain, user) for folders; (domain, user,
// folder) for messages and access lists. Top-level sets pass count 0.
struct TParentChain {
  int32_t count;
  const TParentEntry* entries;
};

typedef int32_t (*TInitializeFn)(TDrvLogHook log_hook, const char* ini_file);
typedef int32_t (*TFinalizeFn)();
typedef void (*TFreeHandleFn)(QHandle handle);
typedef QHandle (*TGetDataSetHandleFn)(int32_t type, const uint8_t* params,
                                       const TParentChain* chain);
typedef int32_t (*TGetDataSetTypeFn)(QHandle data_set);
typedef const uint8_t* (*TGetDataSetUIDFn)(QHandle data_set);
typedef int32_t (*TGetRecordCountFn)(QHandle data_set);
typedef QHandle (*TGetRecordHandleFn)(QHandle data_set, const uint8_t* key);
typedef QHandle (*TNextRecordFn)(QHandle data_set, QHandle record);
typedef const uint8_t* (*TGetFieldFn)(QHandle record, int32_t tag);
typedef const uint8_t* (*TGetRecordFn)(QHandle record);
typedef int32_t (*TGetFieldLengthFn)(QHandle record, int32_t tag);
typedef int32_t (*TGetRecordLengthFn)(QHandle record);
typedef int32_t (*TGetFieldPositionFn)(QHandle record, int32_t tag);
typedef void (*TSetFieldPositionFn)(QHandle record, int32_t tag, int32_t position);
typedef int32_t (*TReadFieldDataFn)(QHandle record, int32_t tag, int32_t count, void* buffer);
typedef int32_t (*TInsertRecordFn)(QHandle data_set, const uint8_t* block, QHandle* record);
typedef int32_t (*TUpdateRecordFn)(QHandle data_set, const uint8_t* changes, const uint8_t* key);
typedef int32_t (*TDeleteRecordFn)(QHandle data_set, const uint8_t* key);
typedef const uint8_t* (*TGetNewKeyFn)(int32_t type, const TParentChain* chain);
typedef const uint8_t* (*TGetExistKeyFn)(int32_t type, const TParentChain* chain,
                                         const TParentChain* second_chain);
typedef void (*TClearDataSetFn)(QHandle data_set);
typedef void (*TBeginFieldUpdateFn)(QHandle record, int32_t tag);
typedef void (*TEndFieldUpdateFn)(QHandle record, int32_t tag);
typedef int32_t (*TWriteFieldDataFn)(QHandle record, int32_t tag, int32_t count,
                                     const void* buffer);
// match is 0 or -1.
typedef QHandle (*TNextRecordByValueFn)(QHandle data_set, QHandle record, int32_t match,
                                        const uint8_t* item);
typedef int32_t (*TCountByValueFn)(QHandle data_set, const uint8_t* item, int32_t match);
// Codes: 2 asks whether the data set is damaged (non-zero: yes); 3 repairs it (non-zero:
// success); 4 writes the data set's 64-bit change stamp to the 8 bytes at param.
typedef intptr_t (*TDoSpecialFn)(QHandle handle, int32_t code, intptr_t param);
typedef void (*TOnLockBoundaryFn)(QHandle data_set);

}  // extern "C"

namespace quillon {

// The 32 operations in export order. A null pointer is a missing export.
struct TDriverOps {
  TInitializeFn Initialize = nullptr;
  TFinalizeFn Finalize = nullptr;
  TFreeHandleFn FreeHandle = nullptr;
  TGetDataSetHandleFn GetDataSetHandle = nullptr;
  TGetDataSetTypeFn GetDataSetType = nullptr;
  TGetDataSetUIDFn GetDataSetUID = nullptr;
  TGetRecordCountFn GetRecordCount = nullptr;
  TGetRecordHandleFn GetRecordHandle = nullptr;
  TNextRecordFn NextRecord = nullptr;
  TGetFieldFn GetField = nullptr;
  TGetRecordFn GetRecord = nullptr;
  TGetFieldLengthFn GetFieldLength = nullptr;
  TGetRecordLengthFn GetRecordLength = nullptr;
  TGetFieldPositionFn GetFieldPosition = nullptr;
  TSetFieldPositionFn SetFieldPosition = nullptr;
  TReadFieldDataFn ReadFieldData = nullptr;
  TInsertRecordFn InsertRecord = nullptr;
  TUpdateRecordFn UpdateRecord = nullptr;
  TDeleteRecordFn DeleteRecord = nullptr;
  TGetNewKeyFn GetNewKey = nullptr;
  TGetExistKeyFn GetExistKey = nullptr;
  TClearDataSetFn ClearDataSet = nullptr;
  TBeginFieldUpdateFn BeginFieldUpdate = nullptr;
  TEndFieldUpdateFn EndFieldUpdate = nullptr;
  TWriteFieldDataFn WriteFieldData = nullptr;
  TNextRecordByValueFn NextRecordByValue = nullptr;
  TCountByValueFn CountByValue = nullptr;
  TDoSpecialFn DoSpecial = nullptr;
  TOnLockBoundaryFn OnBeginRead = nullptr;
  TOnLockBoundaryFn OnEndRead = nullptr;
  TOnLockBoundaryFn OnBeginWrite = nullptr;
  TOnLockBoundaryFn OnEndWrite = nullptr;
};

inline constexpr int kDriverExportCount = 32;

// The export names, in export order (index 0 is "Initialize").
extern const char* const kDriverExportNames[kDriverExportCount];

// Export numbers (0-based, export order), for kDriverExportNames and the exception texts.
namespace driver_export {
enum Index : int {
  kInitialize,
  kFinalize,
  kFreeHandle,
  kGetDataSetHandle,
  kGetDataSetType,
  kGetDataSetUID,
  kGetRecordCount,
  kGetRecordHandle,
  kNextRecord,
  kGetField,
  kGetRecord,
  kGetFieldLength,
  kGetRecordLength,
  kGetFieldPosition,
  kSetFieldPosition,
  kReadFieldData,
  kInsertRecord,
  kUpdateRecord,
  kDeleteRecord,
  kGetNewKey,
  kGetExistKey,
  kClearDataSet,
  kBeginFieldUpdate,
  kEndFieldUpdate,
  kWriteFieldData,
  kNextRecordByValue,
  kCountByValue,
  kDoSpecial,
  kOnBeginRead,
  kOnEndRead,
  kOnBeginWrite,
  kOnEndWrite,
};
}  // namespace driver_export

// The slot of export i (0-based) in ops, for binding by name.
void** DriverOpSlot(TDriverOps& ops, int i);

// DoSpecial codes.
inline constexpr int32_t kSpecialIsCorrupted = 2;
inline constexpr int32_t kSpecialRepair = 3;
inline constexpr int32_t kSpecialGetStamp = 4;

// Data-set types.
enum DataSetType : int32_t {
  kDomains = 1,
  kGroups = 2,
  kUsers = 3,
  kFolders = 4,
  kMessages = 5,
  kIpHostRules = 6,
  kAddressRules = 7,
  kIpBlackList = 8,
  kHostBlackList = 9,
  kAddrBlackList = 10,
  kSchedules = 14,
  kOptionSections = 15,
  kOptionKeys = 16,
  kEtrnAtrns = 17,
  kIpWhiteList = 18,
  kHostWhiteList = 19,
  kAddrWhiteList = 20,
  kRemotePops = 24,
  kGlobalAdmins = 26,
  kFileLogs = 27,
  kAcls = 31,
  kMsgAudits = 32,
};
inline constexpr int kDataSetTypeCount = 32;

}  // namespace quillon

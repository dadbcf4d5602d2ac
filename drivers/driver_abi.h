#pragma once
// The storage driver library interface: 32 exports with C linkage, looked up by their exact
// names. Values are 32-bit except handles, which are pointer-sized inside a process (a driver
// hands out pointers to its own objects). Counted values and record blocks are the tag-length
// forms: a counted value is a 32-bit length then that many bytes; a block is a 32-bit size word
// N then N bytes of tagged items. Pointers a driver returns stay valid until the handle they
// belong to is freed or the same operation is called again.

#include <cstddef>
#include <cstdint>
#include <type_traits>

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

}  // extern "C"

// The 32 operations in export order: the one list that the function types, TDriverOps, the export
// names and numbers, the holders' wrappers and the drivers' exports are all made from. Each entry
// is X(name, result, (parameters), (arguments)). The four lock-boundary operations come last and
// have a list of their own, because holders wrap them with a change stamp.
//   GetDataSetHandle: parent chain as in TParentChain; 0 on failure.
//   ReadFieldData, WriteFieldData: the bytes read or written.
//   InsertRecord, UpdateRecord: 0 on success. DeleteRecord: non-zero on success.
//   NextRecordByValue, CountByValue: match is 0 or -1.
//   DoSpecial: codes 2 asks whether the data set is damaged (non-zero: yes); 3 repairs it
//   (non-zero: success); 4 writes the data set's 64-bit change stamp to the 8 bytes at param.
#define QUILLON_DRIVER_CALLS(X)                                                                  \
  X(Initialize, int32_t, (TDrvLogHook log_hook, const char* ini_file), (log_hook, ini_file))     \
  X(Finalize, int32_t, (), ())                                                                   \
  X(FreeHandle, void, (QHandle handle), (handle))                                                \
  X(GetDataSetHandle, QHandle, (int32_t type, const uint8_t* params, const TParentChain* chain), \
    (type, params, chain))                                                                       \
  X(GetDataSetType, int32_t, (QHandle data_set), (data_set))                                     \
  X(GetDataSetUID, const uint8_t*, (QHandle data_set), (data_set))                               \
  X(GetRecordCount, int32_t, (QHandle data_set), (data_set))                                     \
  X(GetRecordHandle, QHandle, (QHandle data_set, const uint8_t* key), (data_set, key))           \
  X(NextRecord, QHandle, (QHandle data_set, QHandle record), (data_set, record))                 \
  X(GetField, const uint8_t*, (QHandle record, int32_t tag), (record, tag))                      \
  X(GetRecord, const uint8_t*, (QHandle record), (record))                                       \
  X(GetFieldLength, int32_t, (QHandle record, int32_t tag), (record, tag))                       \
  X(GetRecordLength, int32_t, (QHandle record), (record))                                        \
  X(GetFieldPosition, int32_t, (QHandle record, int32_t tag), (record, tag))                     \
  X(SetFieldPosition, void, (QHandle record, int32_t tag, int32_t position),                     \
    (record, tag, position))                                                                     \
  X(ReadFieldData, int32_t, (QHandle record, int32_t tag, int32_t count, void* buffer),          \
    (record, tag, count, buffer))                                                                \
  X(InsertRecord, int32_t, (QHandle data_set, const uint8_t* block, QHandle* record),            \
    (data_set, block, record))                                                                   \
  X(UpdateRecord, int32_t, (QHandle data_set, const uint8_t* changes, const uint8_t* key),       \
    (data_set, changes, key))                                                                    \
  X(DeleteRecord, int32_t, (QHandle data_set, const uint8_t* key), (data_set, key))              \
  X(GetNewKey, const uint8_t*, (int32_t type, const TParentChain* chain), (type, chain))         \
  X(GetExistKey, const uint8_t*,                                                                 \
    (int32_t type, const TParentChain* chain, const TParentChain* second_chain),                 \
    (type, chain, second_chain))                                                                 \
  X(ClearDataSet, void, (QHandle data_set), (data_set))                                          \
  X(BeginFieldUpdate, void, (QHandle record, int32_t tag), (record, tag))                        \
  X(EndFieldUpdate, void, (QHandle record, int32_t tag), (record, tag))                          \
  X(WriteFieldData, int32_t, (QHandle record, int32_t tag, int32_t count, const void* buffer),   \
    (record, tag, count, buffer))                                                                \
  X(NextRecordByValue, QHandle,                                                                  \
    (QHandle data_set, QHandle record, int32_t match, const uint8_t* item),                      \
    (data_set, record, match, item))                                                             \
  X(CountByValue, int32_t, (QHandle data_set, const uint8_t* item, int32_t match),               \
    (data_set, item, match))                                                                     \
  X(DoSpecial, intptr_t, (QHandle handle, int32_t code, intptr_t param), (handle, code, param))

#define QUILLON_DRIVER_BOUNDARIES(X)                    \
  X(OnBeginRead, void, (QHandle data_set), (data_set))  \
  X(OnEndRead, void, (QHandle data_set), (data_set))    \
  X(OnBeginWrite, void, (QHandle data_set), (data_set)) \
  X(OnEndWrite, void, (QHandle data_set), (data_set))

#define QUILLON_DRIVER_OPERATIONS(X) \
  QUILLON_DRIVER_CALLS(X)            \
  QUILLON_DRIVER_BOUNDARIES(X)

extern "C" {

// The function type of each export: TInitializeFn, TFinalizeFn, ...
#define QUILLON_DRIVER_FN_TYPE(name, result, params, args) typedef result(*T##name##Fn) params;
QUILLON_DRIVER_OPERATIONS(QUILLON_DRIVER_FN_TYPE)
#undef QUILLON_DRIVER_FN_TYPE

}  // extern "C"

namespace quillon {

namespace platform {
class DynamicLibrary;
}  // namespace platform

// The 32 operations in export order. A null pointer is a missing export.
#define QUILLON_DRIVER_OP_FIELD(name, result, params, args) T##name##Fn name = nullptr;
struct TDriverOps {
  QUILLON_DRIVER_OPERATIONS(QUILLON_DRIVER_OP_FIELD)
};
#undef QUILLON_DRIVER_OP_FIELD

// Export numbers (0-based, export order), for kDriverExportNames and the exception texts.
#define QUILLON_DRIVER_OP_INDEX(name, result, params, args) k##name,
namespace driver_export {
enum Index : int { QUILLON_DRIVER_OPERATIONS(QUILLON_DRIVER_OP_INDEX) kCount };
}  // namespace driver_export
#undef QUILLON_DRIVER_OP_INDEX

inline constexpr int kDriverExportCount = driver_export::kCount;
static_assert(kDriverExportCount == 32, "a driver has 32 exports");

// The export names, in export order (index 0 is "Initialize").
#define QUILLON_DRIVER_OP_NAME(name, result, params, args) #name,
inline constexpr const char* kDriverExportNames[kDriverExportCount] = {
    QUILLON_DRIVER_OPERATIONS(QUILLON_DRIVER_OP_NAME)};
#undef QUILLON_DRIVER_OP_NAME

// What an operation gives when it is missing or failed: 0 or nil, except -1 for InsertRecord and
// UpdateRecord, whose 0 means success.
template <typename Result>
constexpr Result NeutralResult(int export_index) {
  if constexpr (std::is_void_v<Result>) {
    return;
  } else if constexpr (std::is_integral_v<Result>) {
    const bool zero_is_success = export_index == driver_export::kInsertRecord ||
                                 export_index == driver_export::kUpdateRecord;
    return zero_is_success ? Result{-1} : Result{};
  } else {
    return Result{};
  }
}

// The operations of a loaded driver library, each looked up by its export name and bound with its
// own type; nil where the library lacks the export.
TDriverOps BindDriverExports(const platform::DynamicLibrary& library);
// The export name of the first operation that ops lacks, or nullptr when it has all of them.
const char* FirstMissingOperation(const TDriverOps& ops);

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

#pragma once
// The storage driver over one SQLite database: the 32 driver operations with the contracts the
// console relies on. Results: InsertRecord and UpdateRecord give 0 on success and -1 when
// refused; DeleteRecord, DoSpecial and Initialize give -1 (true) on success and 0 otherwise.
// Refusals are reported through the log hook. Not thread-safe: the exported functions serialise
// the calls.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drivers/driver_abi.h"
#include "foundation/tld_container.h"
#include "standins/storage_driver/handle_registry.h"
#include "standins/storage_driver/sql_store.h"

namespace quillon::sqldrv {

inline constexpr int32_t kTrue = -1;
inline constexpr int32_t kRefused = -1;

class SqlDriver {
 public:
  ~SqlDriver();

  // Option file: section "Store", key "Database" (the database file, relative to the option
  // file's folder, or ":memory:"; default "SqlDrv.db") and key "JournalMode" ("WAL" by default, or
  // "DELETE", "TRUNCATE", "PERSIST"). A missing option file gives the defaults.
  int32_t Initialize(TDrvLogHook log_hook, const char* ini_file);
  int32_t Finalize();
  void FreeHandle(QHandle handle);

  QHandle GetDataSetHandle(int32_t type, const uint8_t* params, const TParentChain* chain);
  int32_t GetDataSetType(QHandle data_set);
  const uint8_t* GetDataSetUID(QHandle data_set);
  int32_t GetRecordCount(QHandle data_set);
  QHandle GetRecordHandle(QHandle data_set, const uint8_t* key);
  QHandle NextRecord(QHandle data_set, QHandle record);

  const uint8_t* GetField(QHandle record, int32_t tag);
  const uint8_t* GetRecord(QHandle record);
  int32_t GetFieldLength(QHandle record, int32_t tag);
  int32_t GetRecordLength(QHandle record);
  int32_t GetFieldPosition(QHandle record, int32_t tag);
  void SetFieldPosition(QHandle record, int32_t tag, int32_t position);
  int32_t ReadFieldData(QHandle record, int32_t tag, int32_t count, void* buffer);

  int32_t InsertRecord(QHandle data_set, const uint8_t* block, QHandle* record);
  int32_t UpdateRecord(QHandle data_set, const uint8_t* changes, const uint8_t* key);
  int32_t DeleteRecord(QHandle data_set, const uint8_t* key);
  const uint8_t* GetNewKey(int32_t type, const TParentChain* chain);
  const uint8_t* GetExistKey(int32_t type, const TParentChain* chain,
                             const TParentChain* second_chain);
  void ClearDataSet(QHandle data_set);

  void BeginFieldUpdate(QHandle record, int32_t tag);
  void EndFieldUpdate(QHandle record, int32_t tag);
  int32_t WriteFieldData(QHandle record, int32_t tag, int32_t count, const void* buffer);

  QHandle NextRecordByValue(QHandle data_set, QHandle record, int32_t match, const uint8_t* item);
  int32_t CountByValue(QHandle data_set, const uint8_t* item, int32_t match);
  intptr_t DoSpecial(QHandle handle, int32_t code, intptr_t param);

  void OnBeginRead(QHandle data_set);
  void OnEndRead(QHandle data_set);
  // The outermost write operation of the driver is one transaction.
  void OnBeginWrite(QHandle data_set);
  void OnEndWrite(QHandle data_set);

  // Sends "SqlDrv: " + text to the log hook.
  void Log(const std::string& text) const;

 private:
  DataSetObject* DataSet(QHandle handle) const;
  RecordObject* Record(QHandle handle) const;
  QHandle NewRecordHandle(const RecordKind& kind, const StoredRecord& stored);
  QHandle NewRecordHandle(const RecordKind& kind, int64_t store, int64_t id, const uint8_t* block,
                          size_t size);
  std::optional<StoredRecord> Lookup(const DataSetObject& data_set, std::string_view key);
  // The record after `record` (0: from the start); nullopt also for a record handle of another
  // data set.
  std::optional<int64_t> WalkStart(const DataSetObject& data_set, QHandle record) const;
  // The handle of the record after the row id, from the records the data set's walk read ahead
  // when they are still what the database holds, else read anew with the next ones; 0 at the end.
  QHandle NextInWalk(DataSetObject& data_set, int64_t after);
  std::string StoreKeyFromChain(const RecordKind& kind, const TParentChain* chain) const;

  // Merges changes over a stored record and writes it; the error text when refused.
  std::optional<std::string> ApplyChanges(const RecordKind& kind, const StoredRecord& stored,
                                          const TltldContainer& changes, TltldContainer* result);
  // Removes the records of the data sets a record owns, and theirs.
  void DropChildSets(const RecordKind& kind, std::string_view block);
  void ClearStore(const RecordKind& kind, int64_t store);

  void BeginTransaction();
  void CommitTransaction();
  bool IsDamaged();
  bool Repair();

  const uint8_t* KeepKey(std::string_view key);

  TDrvLogHook log_hook_ = nullptr;
  SqlStore store_;
  HandleRegistry handles_;
  // Record objects of freed handles, kept for the next ones: a walk frees and makes one per
  // record.
  std::vector<std::unique_ptr<RecordObject>> spare_records_;
  int write_levels_ = 0;
  // Rises at the start of every read or write operation: records read ahead before it may have
  // been changed by another connection since.
  uint64_t operation_epoch_ = 0;
  std::vector<uint8_t> key_buffer_;
  // The state of the last quick check: the database's change counters then, and its verdict.
  std::optional<std::pair<int64_t, std::string>> checked_at_;
  bool checked_damaged_ = false;
};

}  // namespace quillon::sqldrv

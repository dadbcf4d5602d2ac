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

#include "handle_registry.h"
#include "sql_store.h"

namespace quillon::sqldrv {

inline constexpr int32_t kTrue = -1;
inline constexpr int32_t kRefused = -1;

#define QUILLON_SQL_DRIVER_OPERATION(name, result, params, args) result name params;

class SqlDriver {
 public:
  ~SqlDriver();

  // The 32 operations (QUILLON_DRIVER_OPERATIONS in driver_abi.h). Initialize reads the option
  // file: section "Store", key "Database" (the database file, relative to the option file's
  // folder, or ":memory:"; default "SqlDrv.db") and key "JournalMode" ("WAL" by default, or
  // "DELETE", "TRUNCATE", "PERSIST"); a missing option file gives the defaults. The outermost
  // write operation of the driver (OnBeginWrite to OnEndWrite) is one transaction.
  QUILLON_DRIVER_OPERATIONS(QUILLON_SQL_DRIVER_OPERATION)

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
#undef QUILLON_SQL_DRIVER_OPERATION

}  // namespace quillon::sqldrv

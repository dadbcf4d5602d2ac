#pragma once
// The database of one driver. Layout:
//   stores(id, type, key, stamp)        one row per data set: its type, its key (empty for data
//                                       sets opened from the registry, else the parameter block
//                                       its parent record carries) and its change stamp, which
//                                       rises with every change of the data set;
//   records(id, store, key, number, block)
//                                       one row per record: the record block (large fields shown
//                                       as 8-byte stubs), the unique key column (upper-cased name,
//                                       4-byte number or 8-byte message number) and the unique
//                                       number column (tag 1 where the kind keeps one); the row id
//                                       gives the order of walks;
//   large_fields(record, tag, data)     the values of large fields;
//   counters(name, value)               sources of new data-set keys.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record_key.h"
#include "sqlite_db.h"

namespace quillon::sqldrv {

struct StoredRecord {
  int64_t id = 0;
  int64_t store = 0;
  std::string block;
};

// Which records a search accepts: the first item with the tag equals the value.
struct FieldMatch {
  uint32_t tag = 0;
  std::string_view value;
  bool ignore_case = false;
  // The tag is a large field of the kind: compared with its stored value.
  bool large = false;
};

class SqlStore {
 public:
  // Opens or creates the database; journal_mode is one of SQLite's journal modes. Raises
  // SqliteError, also when the file is no database or was written by a newer layout.
  void Open(const std::string& path, const std::string& journal_mode);
  void Close();
  bool IsOpen() const { return db_.IsOpen(); }
  SqliteDb& Db() { return db_; }

  int64_t EnsureStore(int32_t type, std::string_view key);
  std::optional<int64_t> FindStore(int32_t type, std::string_view key);
  int64_t Stamp(int64_t store);
  void Touch(int64_t store);

  int64_t Count(int64_t store);
  std::optional<StoredRecord> ById(int64_t id);
  std::optional<StoredRecord> ByKey(int64_t store, std::string_view key);
  std::optional<StoredRecord> ByNumber(int64_t store, int32_t number);
  // Hands at most `limit` records after the row id (0: from the first of all) in order to
  // `take`, with the row id and the block, which is valid during the call only.
  void AfterBatch(int64_t store, int64_t after_id, int64_t limit,
                  const std::function<void(int64_t id, std::string_view block)>& take);
  std::optional<StoredRecord> MatchAfter(int64_t store, int64_t after_id, const FieldMatch& match);
  int64_t CountMatching(int64_t store, const FieldMatch& match);
  std::vector<StoredRecord> All(int64_t store);
  // The largest number of the data set, 0 when none.
  int32_t MaxNumber(int64_t store);

  // Raise SqliteError (a constraint error for a taken key or number).
  int64_t Insert(int64_t store, const RecordKey& key, std::string_view block);
  void Replace(int64_t id, const RecordKey& key, std::string_view block);
  void Delete(int64_t id);
  void DeleteAll(int64_t store);

  std::optional<int64_t> LargeLength(int64_t id, uint32_t tag);
  std::string LargeRead(int64_t id, uint32_t tag, int64_t offset, int64_t count);
  void LargeWrite(int64_t id, uint32_t tag, std::string_view data);

  // 1, 2, 3 ... per name, never repeated.
  int64_t NextCounter(std::string_view name);

  // SQLite's quick check: "ok" for a sound file, else the first problems found.
  std::string QuickCheck();

 private:
  SqliteDb db_;
};

}  // namespace quillon::sqldrv

#include "sql_store.h"

#include <cstring>

#include "foundation/little_endian.h"
#include "foundation/tld_block.h"

namespace quillon::sqldrv {

namespace {

constexpr int kLayoutVersion = 1;

// SQLite treats NULLs as distinct in unique indexes, so many records may lack a key or number. The
// (record, tag) primary key makes LargeWrite's INSERT OR REPLACE overwrite a field's earlier
// value.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS stores(
  id INTEGER PRIMARY KEY,
  type INTEGER NOT NULL,
  key BLOB NOT NULL,
  stamp INTEGER NOT NULL DEFAULT 1,
  UNIQUE(type, key));
CREATE TABLE IF NOT EXISTS records(
  id INTEGER PRIMARY KEY,
  store INTEGER NOT NULL REFERENCES stores(id),
  key BLOB,
  number INTEGER,
  block BLOB NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS records_by_key ON records(store, key);
CREATE UNIQUE INDEX IF NOT EXISTS records_by_number ON records(store, number);
CREATE INDEX IF NOT EXISTS records_by_store ON records(store);
CREATE TABLE IF NOT EXISTS large_fields(
  record INTEGER NOT NULL REFERENCES records(id) ON DELETE CASCADE,
  tag INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(record, tag)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS counters(
  name TEXT PRIMARY KEY,
  value INTEGER NOT NULL) WITHOUT ROWID;
)sql";

// Only ASCII letters are folded; any other byte must match exactly. For example, "abc" equals
// "ABC", while bytes above 127 are compared as they are.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// field_matches(block, tag, value, ignore_case): 1 when the first item with the tag in the stored
// block equals the value.
void FieldMatchesFunction(sqlite3_context* context, int, sqlite3_value** args) {
  const auto* block = static_cast<const uint8_t*>(sqlite3_value_blob(args[0]));
  int size = sqlite3_value_bytes(args[0]);
  auto tag = static_cast<uint32_t>(sqlite3_value_int64(args[1]));
  const auto* value = static_cast<const char*>(sqlite3_value_blob(args[2]));
  std::string_view wanted(value ? value : "", static_cast<size_t>(sqlite3_value_bytes(args[2])));
  bool ignore_case = sqlite3_value_int(args[3]) != 0;
  int result = 0;
  if (block && size >= 4) {
    uint32_t n = LoadLe32(block);
    // The block's leading length word is clamped to the blob's real size, so the reader never goes
    // past the bytes SQLite handed over.
    if (n > static_cast<uint32_t>(size) - 4) n = static_cast<uint32_t>(size) - 4;
    TltldItemReader reader(block + 4, n);
    TltldItem item;
    while (reader.Next(item)) {
      // Only the first item carrying the tag is compared; any later items with that tag are never
      // looked at.
      if (item.tag != tag) continue;
      std::string_view found(reinterpret_cast<const char*>(item.value), item.length);
      result = ignore_case ? SameIgnoringCase(found, wanted) : found == wanted;
      break;
    }
  }
  sqlite3_result_int(context, result);
}

std::optional<StoredRecord> ReadRecord(Query& query) {
  if (!query.Step()) return std::nullopt;
  // Queries read through here must select id, store and block, in that order.
  return StoredRecord{query.Int64(0), query.Int64(1), std::string(query.Blob(2))};
}

void BindKey(Query& query, const RecordKey& key) {
  // Parameters 1 and 2 are the key and number in both Insert and Replace; a missing one is stored
  // as NULL.
  if (key.key)
    query.BindBlob(1, *key.key);
  else
    query.BindNull(1);
  if (key.number)
    query.Bind(2, *key.number);
  else
    query.BindNull(2);
}

}  // namespace

void SqlStore::Open(const std::string& path, const std::string& journal_mode) {
  db_.Open(path);
  try {
    // Waits up to 5000 ms on a locked database instead of failing at once.
    db_.Exec("PRAGMA busy_timeout = 5000");
    // The first read of the file: a file that is no database fails here.
    int version = std::stoi("0" + db_.QueryText("PRAGMA user_version"));
    if (version > kLayoutVersion)
      throw SqliteError("the database has layout " + std::to_string(version) +
                            ", newer than this driver's " + std::to_string(kLayoutVersion),
                        SQLITE_ERROR);
    std::string mode = db_.QueryText(("PRAGMA journal_mode = " + journal_mode).c_str());
    (void)mode;
    // NORMAL keeps every committed change across a crash of the process; only a power loss may
    // take the last transactions of a write-ahead log.
    db_.Exec("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");
    // BEGIN IMMEDIATE takes the write lock before the schema is created, so the schema and version
    // are written together or not at all.
    db_.Exec("BEGIN IMMEDIATE");
    try {
      db_.Exec(kSchema);
      db_.Exec(("PRAGMA user_version = " + std::to_string(kLayoutVersion)).c_str());
      db_.Exec("COMMIT");
    } catch (...) {
      db_.Exec("ROLLBACK");
      throw;
    }
    db_.Check(sqlite3_create_function_v2(db_.Handle(), "field_matches", 4,
                                         SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                         FieldMatchesFunction, nullptr, nullptr, nullptr),
              "field_matches");
  } catch (...) {
    // On any failure the connection is closed before the error propagates.
    db_.Close();
    throw;
  }
}

void SqlStore::Close() {
  db_.Close();
}

int64_t SqlStore::EnsureStore(int32_t type, std::string_view key) {
  // New stores start with stamp 1 by the column default.
  if (auto id = FindStore(type, key)) return *id;
  Query query(db_, "INSERT INTO stores(type, key) VALUES(?1, ?2)");
  query.Bind(1, type).BindBlob(2, key).Run();
  return db_.LastInsertRowId();
}

std::optional<int64_t> SqlStore::FindStore(int32_t type, std::string_view key) {
  Query query(db_, "SELECT id FROM stores WHERE type = ?1 AND key = ?2");
  query.Bind(1, type).BindBlob(2, key);
  if (!query.Step()) return std::nullopt;
  return query.Int64(0);
}

int64_t SqlStore::Stamp(int64_t store) {
  Query query(db_, "SELECT stamp FROM stores WHERE id = ?1");
  query.Bind(1, store);
  // 0 is returned for an unknown store, a value a real store's stamp never has.
  return query.Step() ? query.Int64(0) : 0;
}

void SqlStore::Touch(int64_t store) {
  Query query(db_, "UPDATE stores SET stamp = stamp + 1 WHERE id = ?1");
  query.Bind(1, store).Run();
}

int64_t SqlStore::Count(int64_t store) {
  Query query(db_, "SELECT count(*) FROM records WHERE store = ?1");
  query.Bind(1, store);
  return query.Step() ? query.Int64(0) : 0;
}

std::optional<StoredRecord> SqlStore::ById(int64_t id) {
  Query query(db_, "SELECT id, store, block FROM records WHERE id = ?1");
  query.Bind(1, id);
  return ReadRecord(query);
}

std::optional<StoredRecord> SqlStore::ByKey(int64_t store, std::string_view key) {
  Query query(db_, "SELECT id, store, block FROM records WHERE store = ?1 AND key = ?2");
  query.Bind(1, store).BindBlob(2, key);
  return ReadRecord(query);
}

std::optional<StoredRecord> SqlStore::ByNumber(int64_t store, int32_t number) {
  Query query(db_, "SELECT id, store, block FROM records WHERE store = ?1 AND number = ?2");
  query.Bind(1, store).Bind(2, number);
  return ReadRecord(query);
}

void SqlStore::AfterBatch(int64_t store, int64_t after_id, int64_t limit,
                          const std::function<void(int64_t id, std::string_view block)>& take) {
  // Rows come in ascending id order, starting above after_id, at most limit of them. The block
  // view handed to take is read only inside the callback.
  Query query(db_,
              "SELECT id, block FROM records WHERE store = ?1 AND id > ?2 ORDER BY id LIMIT ?3");
  query.Bind(1, store).Bind(2, after_id).Bind(3, limit);
  while (query.Step()) take(query.Int64(0), query.Blob(1));
}

std::optional<StoredRecord> SqlStore::MatchAfter(int64_t store, int64_t after_id,
                                                 const FieldMatch& match) {
  // Large fields are matched by exact bytes in large_fields, so ignore_case plays no part for
  // them.
  if (match.large) {
    Query query(db_,
                "SELECT id, store, block FROM records WHERE store = ?1 AND id > ?2 AND EXISTS("
                "SELECT 1 FROM large_fields WHERE record = records.id AND tag = ?3 AND data = ?4) "
                "ORDER BY id LIMIT 1");
    query.Bind(1, store).Bind(2, after_id).Bind(3, match.tag).BindBlob(4, match.value);
    return ReadRecord(query);
  }
  Query query(db_,
              "SELECT id, store, block FROM records WHERE store = ?1 AND id > ?2 AND "
              "field_matches(block, ?3, ?4, ?5) ORDER BY id LIMIT 1");
  query.Bind(1, store).Bind(2, after_id).Bind(3, match.tag).BindBlob(4, match.value);
  query.Bind(5, match.ignore_case ? 1 : 0);
  return ReadRecord(query);
}

int64_t SqlStore::CountMatching(int64_t store, const FieldMatch& match) {
  if (match.large) {
    Query query(db_,
                "SELECT count(*) FROM large_fields JOIN records ON records.id = record "
                "WHERE store = ?1 AND tag = ?2 AND data = ?3");
    query.Bind(1, store).Bind(2, match.tag).BindBlob(3, match.value);
    return query.Step() ? query.Int64(0) : 0;
  }
  Query query(db_,
              "SELECT count(*) FROM records WHERE store = ?1 AND field_matches(block, ?2, ?3, ?4)");
  query.Bind(1, store).Bind(2, match.tag).BindBlob(3, match.value);
  query.Bind(4, match.ignore_case ? 1 : 0);
  return query.Step() ? query.Int64(0) : 0;
}

std::vector<StoredRecord> SqlStore::All(int64_t store) {
  Query query(db_, "SELECT id, store, block FROM records WHERE store = ?1 ORDER BY id");
  query.Bind(1, store);
  std::vector<StoredRecord> records;
  while (auto record = ReadRecord(query)) records.push_back(std::move(*record));
  return records;
}

int32_t SqlStore::MaxNumber(int64_t store) {
  Query query(db_, "SELECT max(number) FROM records WHERE store = ?1");
  query.Bind(1, store);
  // max() over no rows is NULL, so a store without numbered records gives 0, and the first auto
  // number becomes 1.
  if (!query.Step() || query.IsNull(0)) return 0;
  return static_cast<int32_t>(query.Int64(0));
}

int64_t SqlStore::Insert(int64_t store, const RecordKey& key, std::string_view block) {
  // Parameters are bound by number, so the column order here need not follow BindKey's 1 and 2.
  Query query(db_, "INSERT INTO records(key, number, store, block) VALUES(?1, ?2, ?3, ?4)");
  BindKey(query, key);
  query.Bind(3, store).BindBlob(4, block).Run();
  return db_.LastInsertRowId();
}

void SqlStore::Replace(int64_t id, const RecordKey& key, std::string_view block) {
  // ?3 is the id and ?4 the block, leaving ?1 and ?2 to BindKey.
  Query query(db_, "UPDATE records SET key = ?1, number = ?2, block = ?4 WHERE id = ?3");
  BindKey(query, key);
  query.Bind(3, id).BindBlob(4, block).Run();
}

void SqlStore::Delete(int64_t id) {
  Query query(db_, "DELETE FROM records WHERE id = ?1");
  query.Bind(1, id).Run();
}

void SqlStore::DeleteAll(int64_t store) {
  Query query(db_, "DELETE FROM records WHERE store = ?1");
  query.Bind(1, store).Run();
}

std::optional<int64_t> SqlStore::LargeLength(int64_t id, uint32_t tag) {
  Query query(db_, "SELECT length(data) FROM large_fields WHERE record = ?1 AND tag = ?2");
  query.Bind(1, id).Bind(2, tag);
  if (!query.Step()) return std::nullopt;
  return query.Int64(0);
}

std::string SqlStore::LargeRead(int64_t id, uint32_t tag, int64_t offset, int64_t count) {
  // substr counts from 1, hence offset + 1. Offset 0 with count 10 gives the first 10 bytes, and
  // an offset past the end gives an empty value; a missing row gives an empty string.
  Query query(db_,
              "SELECT substr(data, ?3 + 1, ?4) FROM large_fields WHERE record = ?1 AND tag = ?2");
  query.Bind(1, id).Bind(2, tag).Bind(3, offset).Bind(4, count);
  if (!query.Step()) return {};
  return std::string(query.Blob(0));
}

void SqlStore::LargeWrite(int64_t id, uint32_t tag, std::string_view data) {
  Query query(db_, "INSERT OR REPLACE INTO large_fields(record, tag, data) VALUES(?1, ?2, ?3)");
  query.Bind(1, id).Bind(2, tag).BindBlob(3, data).Run();
}

int64_t SqlStore::NextCounter(std::string_view name) {
  {
    // The first call for a name stores 1, and each later call adds 1. The value is then read back,
    // so calls return 1, 2, 3 and so on.
    Query query(db_,
                "INSERT INTO counters(name, value) VALUES(?1, 1) "
                "ON CONFLICT(name) DO UPDATE SET value = value + 1");
    query.BindText(1, name).Run();
  }
  Query query(db_, "SELECT value FROM counters WHERE name = ?1");
  query.BindText(1, name);
  return query.Step() ? query.Int64(0) : 0;
}

std::string SqlStore::QuickCheck() {
  // At most 10 problems are reported, joined by "; ". A sound database yields "ok".
  Query query(db_, "PRAGMA quick_check(10)");
  std::string report;
  while (query.Step()) {
    if (!report.empty()) report += "; ";
    report += query.Blob(0);
  }
  return report;
}

}  // namespace quillon::sqldrv

#pragma once
// A thin layer over one SQLite connection: prepared statements kept for reuse, values bound by
// position, failures raised as SqliteError. Remembers whether any statement met a damaged file.
// Not thread-safe: one caller at a time.

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillon::sqldrv {

class SqliteError : public std::runtime_error {
 public:
  SqliteError(const std::string& text, int code) : std::runtime_error(text), code_(code) {}
  // The extended result code.
  int Code() const { return code_; }
  bool IsConstraint() const { return (code_ & 0xFF) == SQLITE_CONSTRAINT; }

 private:
  int code_;
};

class SqliteDb;

// One use of a prepared statement: bind, step, read columns. Leaves the statement reset and
// without bindings when it goes, so the next use starts clean.
class Query {
 public:
  Query(SqliteDb& db, const char* sql);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // Positions count from 1.
  Query& Bind(int position, int64_t value);
  Query& BindBlob(int position, std::string_view bytes);
  Query& BindText(int position, std::string_view text);
  Query& BindNull(int position);

  // True when a row is ready; false when the statement is done. Raises SqliteError.
  bool Step();
  // Runs a statement that returns no rows.
  void Run();

  bool IsNull(int column) const;
  int64_t Int64(int column) const;
  // Valid until the next Step or the end of the query.
  std::string_view Blob(int column) const;

 private:
  SqliteDb& db_;
  sqlite3_stmt* statement_;
};

class SqliteDb {
 public:
  SqliteDb() = default;
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  // Opens or creates the database file (a new one with mode 0600). Raises SqliteError.
  void Open(const std::string& path);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  sqlite3* Handle() const { return db_; }

  // Runs statements without parameters (several may be separated by ";").
  void Exec(const char* sql);
  // The first column of the first row of a statement without parameters, as text.
  std::string QueryText(const char* sql);
  int64_t LastInsertRowId() const;
  int64_t TotalChanges() const;
  bool InTransaction() const;

  // Set when a statement reported a damaged or foreign file; cleared by the caller after repair.
  bool DamageSeen() const { return damage_seen_; }
  void ClearDamageSeen() { damage_seen_ = false; }

  // Raises SqliteError for a result code that is not success, a row or done.
  void Check(int result, std::string_view what);

 private:
  friend class Query;
  sqlite3_stmt* Prepared(const char* sql);
  static void CreatePrivately(const std::string& path);

  sqlite3* db_ = nullptr;
  std::map<std::string, sqlite3_stmt*, std::less<>> statements_;
  bool damage_seen_ = false;
};

// A savepoint around one change: released by Commit, rolled back when it goes uncommitted.
class SavepointScope {
 public:
  explicit SavepointScope(SqliteDb& db);
  ~SavepointScope();
  SavepointScope(const SavepointScope&) = delete;
  SavepointScope& operator=(const SavepointScope&) = delete;
  void Commit();

 private:
  SqliteDb& db_;
  bool done_ = false;
};

}  // namespace quillon::sqldrv

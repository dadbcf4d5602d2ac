#include "sqlite_db.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillon::sqldrv {

Query::Query(SqliteDb& db, const char* sql) : db_(db), statement_(db.Prepared(sql)) {}

Query::~Query() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

Query& Query::Bind(int position, int64_t value) {
  db_.Check(sqlite3_bind_int64(statement_, position, value), "bind");
  return *this;
}

Query& Query::BindBlob(int position, std::string_view bytes) {
  // A zero-length blob must still be a blob, not NULL: give SQLite a valid pointer.
  static const char kEmpty = 0;
  db_.Check(sqlite3_bind_blob64(statement_, position, bytes.empty() ? &kEmpty : bytes.data(),
                                bytes.size(), SQLITE_TRANSIENT),
            "bind");
  return *this;
}

Query& Query::BindText(int position, std::string_view text) {
  db_.Check(sqlite3_bind_text64(statement_, position, text.data(), text.size(), SQLITE_TRANSIENT,
                                SQLITE_UTF8),
            "bind");
  return *this;
}

Query& Query::BindNull(int position) {
  db_.Check(sqlite3_bind_null(statement_, position), "bind");
  return *this;
}

bool Query::Step() {
  int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  // The extended code of a failed step is on the connection.
  db_.Check(sqlite3_extended_errcode(db_.Handle()), sqlite3_sql(statement_));
  return false;
}

void Query::Run() {
  while (Step()) {
  }
}

bool Query::IsNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

int64_t Query::Int64(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::string_view Query::Blob(int column) const {
  const void* data = sqlite3_column_blob(statement_, column);
  int size = sqlite3_column_bytes(statement_, column);
  if (data == nullptr || size <= 0) return {};
  return std::string_view(static_cast<const char*>(data), static_cast<size_t>(size));
}

// A new database file is made readable by its owner only: the records hold passwords in a form
// that can be turned back. SQLite gives the journal and write-ahead log files it makes beside it
// the database file's mode, and an existing file keeps the mode it has.
void SqliteDb::CreatePrivately(const std::string& path) {
  if (path.empty() || path == ":memory:") return;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    const int error = errno;
    throw SqliteError("can't create database '" + path + "': " + std::strerror(error),
                      SQLITE_CANTOPEN);
  }
}

SqliteDb::~SqliteDb() {
  Close();
}

void SqliteDb::Open(const std::string& path) {
  Close();
  CreatePrivately(path);
  sqlite3* db = nullptr;
  // No locking inside SQLite: the connection is used by one caller at a time (the driver's
  // exports serialise their calls), and a lock per column read costs a walk dearly.
  int result = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (result != SQLITE_OK) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(result);
    sqlite3_close_v2(db);
    throw SqliteError("can't open database '" + path + "': " + text, result);
  }
  sqlite3_extended_result_codes(db, 1);
  db_ = db;
}

void SqliteDb::Close() {
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  statements_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  // What was seen of one file says nothing of the next one opened.
  damage_seen_ = false;
}

void SqliteDb::Exec(const char* sql) {
  if (!db_) throw SqliteError("database is not open", SQLITE_MISUSE);
  char* message = nullptr;
  int result = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (result != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errstr(result);
    sqlite3_free(message);
    int code = sqlite3_extended_errcode(db_);
    if ((code & 0xFF) == SQLITE_CORRUPT || (code & 0xFF) == SQLITE_NOTADB) damage_seen_ = true;
    throw SqliteError(text, code);
  }
}

std::string SqliteDb::QueryText(const char* sql) {
  Query query(*this, sql);
  if (!query.Step()) return {};
  return std::string(query.Blob(0));
}

int64_t SqliteDb::LastInsertRowId() const {
  return sqlite3_last_insert_rowid(db_);
}

int64_t SqliteDb::TotalChanges() const {
  return db_ ? sqlite3_total_changes64(db_) : 0;
}

bool SqliteDb::InTransaction() const {
  return db_ && sqlite3_get_autocommit(db_) == 0;
}

void SqliteDb::Check(int result, std::string_view what) {
  if (result == SQLITE_OK || result == SQLITE_ROW || result == SQLITE_DONE) return;
  if ((result & 0xFF) == SQLITE_CORRUPT || (result & 0xFF) == SQLITE_NOTADB) damage_seen_ = true;
  std::string text = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(result);
  throw SqliteError(text + " (" + std::string(what.substr(0, 60)) + ")", result);
}

sqlite3_stmt* SqliteDb::Prepared(const char* sql) {
  if (!db_) throw SqliteError("database is not open", SQLITE_MISUSE);
  auto found = statements_.find(std::string_view(sql));
  if (found != statements_.end()) return found->second;
  sqlite3_stmt* statement = nullptr;
  int result = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  Check(result, sql);
  statements_.emplace(sql, statement);
  return statement;
}

SavepointScope::SavepointScope(SqliteDb& db) : db_(db) {
  db_.Exec("SAVEPOINT change");
}

SavepointScope::~SavepointScope() {
  if (done_) return;
  try {
    db_.Exec("ROLLBACK TO change; RELEASE change");
  } catch (const SqliteError&) {
    // The connection rolled the transaction back itself; nothing is left to undo.
  }
}

void SavepointScope::Commit() {
  db_.Exec("RELEASE change");
  done_ = true;
}

}  // namespace quillon::sqldrv

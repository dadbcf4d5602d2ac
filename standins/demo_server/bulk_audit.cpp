/*
 * Appends generated audit records straight into a folder's SQLite audit store, encoding each one
 * as the record block the driver keeps. AddBulkAuditTrail opens the database, finds or creates the
 * audit set's row, then inserts count blocks in one transaction, asking make for each record by
 * index. Database holds a single prepared statement at a time.
 */
#include "standins/demo_server/bulk_audit.h"

#include <sqlite3.h>

#include <cstring>
#include <vector>

#include "foundation/little_endian.h"
#include "standins/demo_server/driver_client.h"

namespace quillon::demo {

namespace {

class Database {
 public:
  explicit Database(const std::string& path) {
    // Opened without SQLITE_OPEN_CREATE, so a missing database file fails instead of yielding an
    // empty store.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      Fail("can't open '" + path + "'");
  }
  ~Database() {
    sqlite3_finalize(statement_);
    sqlite3_close(db_);
  }
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
  }
  sqlite3_stmt* Prepare(const char* sql) {
    // Only one statement is kept. A new Prepare finalizes the previous one and invalidates any
    // pointer returned for it.
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement_, nullptr) != SQLITE_OK) Fail(sql);
    return statement_;
  }
  [[noreturn]] void Fail(const std::string& what) {
    throw DemoError("audit store: " + what + ": " + (db_ ? sqlite3_errmsg(db_) : "no database"));
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
};

// Writes the tag, then the size, then the value bytes. The numbers are little-endian, so a 5-byte
// value grows the block by 13.
void PutItem(std::vector<uint8_t>& block, uint32_t tag, const void* value, size_t size) {
  const size_t at = block.size();
  block.resize(at + 8 + size);
  StoreLe32(block.data() + at, tag);
  StoreLe32(block.data() + at + 4, static_cast<uint32_t>(size));
  if (size > 0) std::memcpy(block.data() + at + 8, value, size);
}

void PutInt(std::vector<uint8_t>& block, uint32_t tag, int32_t value) {
  uint8_t bytes[4];
  StoreLe32(bytes, static_cast<uint32_t>(value));
  PutItem(block, tag, bytes, 4);
}

// The record block of an audit record as the driver stores it: its length, then its items.
void AuditBlock(const BulkAudit& audit, std::vector<uint8_t>& block) {
  block.assign(4, 0);
  uint8_t number[8];
  // The 64-bit number is stored as its low 32-bit half followed by its high half.
  StoreLe32(number, static_cast<uint32_t>(audit.number));
  StoreLe32(number + 4, static_cast<uint32_t>(static_cast<uint64_t>(audit.number) >> 32));
  PutItem(block, 2, number, 8);
  PutInt(block, 3, audit.size);
  PutItem(block, 4, audit.sender.data(), audit.sender.size());
  PutItem(block, 5, audit.recipient.data(), audit.recipient.size());
  PutInt(block, 6, audit.received);
  PutInt(block, 7, audit.received + 2);
  PutInt(block, 8, 0);
  PutInt(block, 9, audit.received + 600);
  PutInt(block, 10, 0);
  StoreLe32(block.data(), static_cast<uint32_t>(block.size() - 4));
}

}  // namespace

void AddBulkAuditTrail(const std::string& folder, int64_t count,
                       const std::function<BulkAudit(int64_t)>& make) {
  Database db(folder + "/DB/Audit.db");
  // The audit trail is the one top-level set of type 32; a folder whose trail is still empty
  // gets its row here as the driver would make it.
  db.Exec("INSERT OR IGNORE INTO stores(type, key) VALUES(32, x'')");
  sqlite3_stmt* find = db.Prepare("SELECT id FROM stores WHERE type = 32 AND key = x''");
  if (sqlite3_step(find) != SQLITE_ROW) db.Fail("no audit set");
  const int64_t store = sqlite3_column_int64(find, 0);
  db.Exec("BEGIN");
  // This finalizes find, whose id has already been read into store.
  sqlite3_stmt* insert = db.Prepare("INSERT INTO records(store, block) VALUES(?1, ?2)");
  std::vector<uint8_t> block;
  for (int64_t i = 0; i < count; ++i) {
    AuditBlock(make(i), block);
    sqlite3_bind_int64(insert, 1, store);
    // SQLITE_STATIC works here because block is not changed until the step has consumed it. Each
    // pass rebinds after refilling it.
    sqlite3_bind_blob(insert, 2, block.data(), static_cast<int>(block.size()), SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) db.Fail("insert");
    sqlite3_reset(insert);
  }
  // A failed insert throws before this point, leaving the transaction uncommitted.
  db.Exec("COMMIT");
}

}  // namespace quillon::demo

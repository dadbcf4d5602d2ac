#pragma once
// A store that SQLite finds damaged as soon as records are read: the root pages of the record
// indexes are zeroed, so every walk and count meets a page that is no page. The file still
// opens, as a store with a few damaged pages does.

#include <sqlite3.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillon::server::testing {

inline void SpoilRecordIndexes(const std::string& database) {
  sqlite3* db = nullptr;
  std::vector<int64_t> roots;
  int64_t page_size = 0;
  if (sqlite3_open(database.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM "
                       "sqlite_master WHERE type = 'index' AND tbl_name = 'records'",
                       -1, &query, nullptr);
    while (query != nullptr && sqlite3_step(query) == SQLITE_ROW) {
      roots.push_back(sqlite3_column_int64(query, 0));
      page_size = sqlite3_column_int64(query, 1);
    }
    sqlite3_finalize(query);
  }
  // The last connection leaves no log behind: the file holds everything.
  sqlite3_close(db);
  if (roots.empty() || page_size <= 0) throw std::runtime_error("no indexes in '" + database + "'");
  std::fstream file(database, std::ios::in | std::ios::out | std::ios::binary);
  const std::string zeros(static_cast<size_t>(page_size), '\0');
  for (const int64_t root : roots) {
    file.seekp(static_cast<std::streamoff>((root - 1) * page_size));
    file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
  }
  if (!file) throw std::runtime_error("can't spoil '" + database + "'");
}

}  // namespace quillon::server::testing

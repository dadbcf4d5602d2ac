// Reading every user of a domain of 100,000 users in exclusive mode, through the driver registry
// and the object model (domains set, the domain, its users set, one walk reading each user's
// name and full name), against the same rows fetched straight from the stand-in driver's SQLite
// database with one SELECT (the record blocks only, nothing decoded). The demo server folder is
// built once, before anything is timed. Reports records per second of both (by CPU time, which a
// busy machine disturbs least; both sides are CPU-bound once the file is cached) and their ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "bench/rate_reporter.h"
#include "bench/user_listing.h"
#include "drivers/builtin_settings.h"
#include "drivers/driver_hooks.h"
#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "model/domain.h"
#include "model/registry_sets.h"
#include "model/user.h"

namespace {

namespace fs = std::filesystem;
using namespace quillon;

using bench::BenchUserCount;
int UserCount() {
  return BenchUserCount();
}
constexpr const char* kDomain = bench::kBenchDomain;

void Fail(const std::string& what) {
  throw std::runtime_error(what);
}

// The demo folder, made the current folder and opened as the console opens it in exclusive mode.
class ServerFolder {
 public:
  ServerFolder() {
    previous_ = fs::current_path();
    fs::current_path(folder_.Path());
    LoadServerOptions();
    if (!drivers_.LoadLocal(BuiltinFilePath(kServerIniFileName))) Fail("LoadLocal failed");
  }
  ~ServerFolder() {
    drivers_.Disconnect();
    std::error_code ignored;
    fs::current_path(previous_, ignored);
  }

  TDrivers& Drivers() { return drivers_; }
  static ServerFolder& Get() {
    static ServerFolder folder;
    return folder;
  }

 private:
  bench::BenchFolder folder_;
  fs::path previous_;
  TDrivers drivers_;
};

void ModelReadAllUsers(benchmark::State& state) {
  bench::TimeUserListings(state, &ServerFolder::Get().Drivers());
}

// The users' rows of the driver's database: the data set's store is the one keyed by the
// domain's tag 6, as the driver opens it.
void SqliteSelectAllUsers(benchmark::State& state) {
  TDrivers& drivers = ServerFolder::Get().Drivers();
  std::string users_key;
  {
    TRefHolder<TDomains> domains(OpenDomains(drivers));
    TRefHolder<TDomain> domain(domains ? domains->Find(kDomain) : nullptr);
    if (domain) users_key = domain->GetStr(TDomain::kUsersParams);
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2("DB/Quillon.db", &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    state.SkipWithError("the database does not open");
    sqlite3_close(db);
    return;
  }
  sqlite3_stmt* find_store = nullptr;
  sqlite3_prepare_v2(db, "SELECT id FROM stores WHERE type = 3 AND key = ?1", -1, &find_store,
                     nullptr);
  sqlite3_bind_blob(find_store, 1, users_key.data(), static_cast<int>(users_key.size()),
                    SQLITE_TRANSIENT);
  const int64_t store =
      sqlite3_step(find_store) == SQLITE_ROW ? sqlite3_column_int64(find_store, 0) : -1;
  sqlite3_finalize(find_store);

  int64_t records = 0;
  for (auto _ : state) {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT block FROM records WHERE store = ?1 ORDER BY id", -1, &select,
                       nullptr);
    sqlite3_bind_int64(select, 1, store);
    int64_t count = 0;
    size_t bytes = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      const void* block = sqlite3_column_blob(select, 0);
      bytes += static_cast<size_t>(sqlite3_column_bytes(select, 0));
      benchmark::DoNotOptimize(block);
      ++count;
    }
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(bytes);
    if (count < UserCount()) {
      state.SkipWithError("fewer rows than users built");
      break;
    }
    records += count;
  }
  sqlite3_close(db);
  state.SetItemsProcessed(records);
}

BENCHMARK(ModelReadAllUsers)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteSelectAllUsers)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The folder is built before anything is timed.
  return bench::RunWithRatio(argc, argv, [] { ServerFolder::Get(); },
                             {"records per second", "ModelReadAllUsers", "model",
                              "SqliteSelectAllUsers", "direct SELECT"});
}

// The message audit search over an audit trail of 1,000,000 records in remote computer mode
// (through QuillonM over TLS on loopback), against a direct SELECT of the same records from the
// audit store's SQLite database, in one run. $QUILLON_BENCH_AUDITS replaces the number of records.
//
// One record in 1,000 has the sender searched for, the first record among them, so a search goes
// through the whole trail and returns 1,000 rows. Reported:
// - RemoteAuditSearch / DirectSelect: audit records gone through per second (the ratio line);
// - TimeToFirstRow: from Start until the first row can be taken;
// - TimeToStop: from Stop, asked once the first row arrived, until the worker has ended (Stop
//   itself returns at once; the worker finishes the request in flight, which goes through at
//   most the 1,000 records up to the next match);
// - TimeToStopWithoutMatches: the same for a search that matches nothing, whose one request goes
//   through the whole trail: the window is free at once, the worker ends when the server answers.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "bench/rate_reporter.h"
#include "control/local_params.h"
#include "control/remote_connect.h"
#include "foundation/little_endian.h"
#include "mailtools/audit/audit_search.h"
#include "standins/demo_server/bulk_audit.h"
#include "standins/demo_server/demo_server.h"
#include "standins/server/server_process.h"
#include "testsupport/temp_folder.h"

namespace {

using namespace quillon;
using Clock = std::chrono::steady_clock;

constexpr char kAdmin[] = "admin";
constexpr char kPassword[] = "bench-Pass-7";
constexpr char kNeedle[] = "needle@example.com";
constexpr int64_t kEvery = 1000;

int64_t AuditCount() {
  const char* text = std::getenv("QUILLON_BENCH_AUDITS");
  const int64_t count = text ? std::atoll(text) : 0;
  return count > 0 ? count : 1'000'000;
}

demo::BulkAudit Record(int64_t i) {
  return {i + 1, 2000, i % kEvery == 0 ? kNeedle : "hay" + std::to_string(i % 97) + "@example.com",
          "r" + std::to_string(i) + "@example.net", 1700000000 + static_cast<int32_t>(i)};
}

class Bench {
 public:
  static Bench& Get() {
    static Bench bench;
    return bench;
  }

  TDrivers* Remote() { return remote_.get(); }
  std::string Database() const { return folder_ + "/DB/Audit.db"; }

  ~Bench() {
    if (remote_) remote_->Disconnect();
    if (server_) server_->Stop();
  }

 private:
  Bench() {
    demo::DemoOptions options;
    options.folder = folder_;
    options.driver_library = QUILLON_SQL_DRIVER_LIBRARY;
    options.domains = 1;
    options.users = 1;
    options.admin_name = kAdmin;
    options.admin_password = kPassword;
    demo::CreateDemoServer(options);
    demo::AddBulkAuditTrail(folder_, AuditCount(), Record);
    server_ = std::make_unique<server::TServerProcess>(QUILLON_SERVER_PROGRAM, folder_,
                                                       std::vector<std::string>{"--quiet"});
    if (!server_->WaitReady()) throw std::runtime_error("the server did not start");
    TLocalConnParams params;
    std::string error;
    if (!ReadLocalConnParams(params, error, folder_ + "/" + kLocalConnParamsFile))
      throw std::runtime_error(error);
    TrustSettings trust;
    trust.known_servers_file = root_.Path() + "known_servers";
    remote_ = std::make_unique<TRemoteDrivers>(trust, TServerTrust::AcceptNewServers());
    if (!remote_->ConnectRemote(false, "127.0.0.1", kPassword, kAdmin, params.port))
      throw std::runtime_error("no remote connection");
  }

  testing::TempFolder root_{"quillon-bench"};
  std::string folder_ = root_.Path() + "server";
  std::unique_ptr<server::TServerProcess> server_;
  std::unique_ptr<TRemoteDrivers> remote_;
};

std::unique_ptr<TAuditSearch> StartSearch(TDrivers& drivers, TAuditCriterion criterion,
                                          const char* text) {
  auto search = std::make_unique<TAuditSearch>(
      drivers, AuditSearchRequest(criterion, text).value_or(std::vector<uint8_t>()), criterion);
  search->Start();
  return search;
}

void WaitFirstRow(TAuditSearch& search) {
  while (search.Found() == 0 && search.Running()) std::this_thread::yield();
}

void WaitEnd(TAuditSearch& search) {
  while (search.Running()) std::this_thread::yield();
}

void RemoteAuditSearch(benchmark::State& state) {
  TDrivers& drivers = *Bench::Get().Remote();
  size_t rows = 0;
  for (auto _ : state) {
    auto search = StartSearch(drivers, TAuditCriterion::kFrom, kNeedle);
    WaitEnd(*search);
    rows = search->TakeRows().size();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(state.iterations() * AuditCount());
}

// The same records read with one SELECT on a connection of our own, the sender of each block
// compared as the driver compares it.
void DirectSelect(benchmark::State& state) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(Bench::Get().Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    state.SkipWithError("can't open the audit store");
    sqlite3_close(db);
    return;
  }
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT r.id, r.block FROM records r JOIN stores s ON s.id = r.store "
                     "WHERE s.type = 32 ORDER BY r.id",
                     -1, &select, nullptr);
  const size_t needle = std::strlen(kNeedle);
  size_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      const auto* block = static_cast<const uint8_t*>(sqlite3_column_blob(select, 1));
      const size_t size = static_cast<size_t>(sqlite3_column_bytes(select, 1));
      for (size_t at = 4; at + 8 <= size;) {
        const uint32_t tag = LoadLe32(block + at);
        const uint32_t length = LoadLe32(block + at + 4);
        if (at + 8 + length > size) break;
        if (tag == 4) {
          if (length == needle &&
              strncasecmp(reinterpret_cast<const char*>(block + at + 8), kNeedle, needle) == 0)
            ++rows;
          break;
        }
        at += 8 + length;
      }
    }
    sqlite3_reset(select);
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  state.counters["rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(state.iterations() * AuditCount());
}

// Manual times: only the span named, not the start of the search or the end of the worker.
void TimeToFirstRow(benchmark::State& state) {
  TDrivers& drivers = *Bench::Get().Remote();
  for (auto _ : state) {
    const auto start = Clock::now();
    auto search = StartSearch(drivers, TAuditCriterion::kFrom, kNeedle);
    WaitFirstRow(*search);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    search->Stop();
    WaitEnd(*search);
  }
}

void StopAfterFirstRow(benchmark::State& state, const char* recipient_or_sender, bool to) {
  TDrivers& drivers = *Bench::Get().Remote();
  double stop_call = 0;
  for (auto _ : state) {
    auto search = StartSearch(drivers, to ? TAuditCriterion::kTo : TAuditCriterion::kFrom,
                              recipient_or_sender);
    if (to) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      WaitFirstRow(*search);
    }
    const auto start = Clock::now();
    search->Stop();
    stop_call = std::max(stop_call, std::chrono::duration<double>(Clock::now() - start).count());
    WaitEnd(*search);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["longest_stop_call_us"] = stop_call * 1e6;
}

void TimeToStop(benchmark::State& state) {
  StopAfterFirstRow(state, kNeedle, false);
}

void TimeToStopWithoutMatches(benchmark::State& state) {
  StopAfterFirstRow(state, "nobody@example.net", true);
}

BENCHMARK(RemoteAuditSearch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DirectSelect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(TimeToFirstRow)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(TimeToStop)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(TimeToStopWithoutMatches)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  // The trail is built and the server started before anything is timed.
  return bench::RunWithRatio(argc, argv, [] { Bench::Get(); },
                             {"audit records per second", "RemoteAuditSearch", "remote search",
                              "DirectSelect", "direct SELECT"});
}

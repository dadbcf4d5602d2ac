// Listing every user of a domain of 100,000 users through the object model, in exclusive mode
// (the stand-in driver library loaded into this process) and in remote computer mode (through
// QuillonM over TLS on loopback), on the same store in one run. The server runs as its own
// process, so both sides are timed by the wall clock. Reports records per second of both and
// the ratio exclusive / remote (the target: remote within 3x, a ratio of at most 3).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/bench_folder.h"
#include "bench/rate_reporter.h"
#include "control/local_params.h"
#include "control/remote_connect.h"
#include "drivers/driver_registry.h"
#include "drivers/internal_settings.h"
#include "drivers/server_options.h"
#include "model/domain.h"
#include "model/registry_sets.h"
#include "model/user.h"
#include "standins/server/server_process.h"

namespace {

namespace fs = std::filesystem;
using namespace quillon;

// The folder, built once; in exclusive mode while the first benchmark runs, then served by
// QuillonM for the second (the console never opens the stores directly while a server runs).
class Bench {
 public:
  static Bench& Get() {
    static Bench bench;
    return bench;
  }

  TDrivers* Exclusive() {
    if (!exclusive_) {
      fs::current_path(folder_.Path());
      LoadServerOptions();
      exclusive_ = std::make_unique<TDrivers>();
      if (!exclusive_->LoadLocal(InternalFilePath(kServerIniFileName))) exclusive_.reset();
    }
    return exclusive_.get();
  }

  TDrivers* Remote() {
    if (exclusive_) {
      exclusive_->Disconnect();
      exclusive_.reset();
    }
    if (!remote_) {
      fs::current_path(folder_.Root());
      server_ = std::make_unique<server::TServerProcess>(QUILLON_SERVER_PROGRAM, folder_.Path(),
                                                         std::vector<std::string>{"--quiet"});
      if (!server_->WaitReady()) return nullptr;
      TLocalConnParams params;
      std::string error;
      if (!ReadLocalConnParams(params, error, folder_.Path() + "/" + kLocalConnParamsFile))
        return nullptr;
      TrustSettings trust;
      trust.known_servers_file = folder_.Root() + "/known_servers";
      remote_ = std::make_unique<TRemoteDrivers>(trust, TServerTrust::AcceptNewServers());
      if (!remote_->ConnectRemote(false, "127.0.0.1", bench::kBenchAdminPassword,
                                  bench::kBenchAdmin, params.port)) {
        remote_.reset();
      }
    }
    return remote_.get();
  }

  ~Bench() {
    if (exclusive_) exclusive_->Disconnect();
    if (remote_) remote_->Disconnect();
    if (server_) server_->Stop();
    std::error_code ignored;
    fs::current_path(previous_, ignored);
  }

 private:
  Bench() = default;

  fs::path previous_ = fs::current_path();
  bench::BenchFolder folder_;
  std::unique_ptr<TDrivers> exclusive_;
  std::unique_ptr<server::TServerProcess> server_;
  std::unique_ptr<TRemoteDrivers> remote_;
};

// One listing as the console's users page makes it: the domain's users set walked, each user's
// name and full name read.
void ListAllUsers(benchmark::State& state, TDrivers* drivers) {
  if (drivers == nullptr) {
    state.SkipWithError("the console does not connect");
    return;
  }
  int64_t records = 0;
  for (auto _ : state) {
    TRefHolder<TDomains> domains(OpenDomains(*drivers));
    TRefHolder<TDomain> domain(domains ? domains->Find(bench::kBenchDomain) : nullptr);
    TRefHolder<TUsers> users(domain ? domain->OpenUsers() : nullptr);
    if (!users) {
      state.SkipWithError("the domain's users do not open");
      break;
    }
    int64_t count = 0;
    size_t text = 0;
    users->ForEach([&](TUser& user) {
      text += user.Name().size() + user.FullName().size();
      ++count;
      return true;
    });
    benchmark::DoNotOptimize(text);
    if (count < bench::BenchUserCount()) {
      state.SkipWithError("fewer users than built");
      break;
    }
    records += count;
  }
  state.SetItemsProcessed(records);
}

void ExclusiveListAllUsers(benchmark::State& state) {
  ListAllUsers(state, Bench::Get().Exclusive());
}

void RemoteListAllUsers(benchmark::State& state) {
  ListAllUsers(state, Bench::Get().Remote());
}

// In this order: the exclusive connection is closed before the server starts.
BENCHMARK(ExclusiveListAllUsers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RemoteListAllUsers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The folder is built before anything is timed.
  return bench::RunWithRatio(argc, argv, [] { Bench::Get(); },
                             {"records per second", "ExclusiveListAllUsers", "exclusive",
                              "RemoteListAllUsers", "remote", " (target: at most 3)"});
}

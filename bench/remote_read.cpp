// Listing every user of a domain of 100,000 users through the object model, in exclusive mode
// (the stand-in driver library loaded into this process) and in remote computer mode (through
// QuillonM over TLS on loopback), on the same store in one run. The server runs as its own
// process, so both sides are timed by the wall clock. Reports records per second of both and
// the ratio exclusive / remote (the target: remote within 3x, a ratio of at most 3).
//
// A third benchmark shows the share of the network alone: the round trips a remote listing makes
// (one per batch of 50 records), each a request and a reply of the same sizes, over a bare TCP
// loopback connection to a thread that only answers, with no TLS and no work at either end. No
// design that keeps the protocol's one round trip per 50 records can list faster than that.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_folder.h"
#include "bench/rate_reporter.h"
#include "bench/user_listing.h"
#include "control/local_params.h"
#include "control/remote_connect.h"
#include "drivers/builtin_settings.h"
#include "drivers/driver_registry.h"
#include "drivers/remote_codes.h"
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
      if (!exclusive_->LoadLocal(BuiltinFilePath(kServerIniFileName))) exclusive_.reset();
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

  // The mean length of a user record's items, measured by the exclusive listing.
  double MeanRecordLength() const { return mean_record_length_; }
  void SetMeanRecordLength(double length) { mean_record_length_ = length; }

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
  double mean_record_length_ = 0;
};

void ExclusiveListAllUsers(benchmark::State& state) {
  TDrivers* drivers = Bench::Get().Exclusive();
  bench::TimeUserListings(state, drivers);
  if (drivers == nullptr || drivers->DriverFor(kUsers) == nullptr) return;
  // Outside the timing: the record sizes that the loopback round trips carry.
  TDrvHolder& holder = *drivers->DriverFor(kUsers);
  TRefHolder<TUsers> users(bench::OpenBenchUsers(*drivers));
  if (!users) return;
  double total = 0;
  int64_t count = 0;
  users->ForEach([&](TUser& user) {
    total += holder.GetRecordLength(user.Handle());
    ++count;
    return true;
  });
  if (count > 0) Bench::Get().SetMeanRecordLength(total / static_cast<double>(count));
}

void RemoteListAllUsers(benchmark::State& state) {
  bench::TimeUserListings(state, Bench::Get().Remote());
}

// Loopback TCP without TLS: a listening socket and a thread that answers every request of
// `request` bytes with `reply` bytes until the connection ends.
class LoopbackAnswerer {
 public:
  LoopbackAnswerer(size_t request, size_t reply) : request_(request), reply_(reply) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("no loopback socket");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Answer(); });
  }
  ~LoopbackAnswerer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  LoopbackAnswerer(const LoopbackAnswerer&) = delete;
  LoopbackAnswerer& operator=(const LoopbackAnswerer&) = delete;

  // A connected client socket with Nagle off, as the console's; -1 on failure.
  int Connect() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (fd >= 0) ::close(fd);
      return -1;
    }
    NoDelay(fd);
    return fd;
  }

  static bool Exchange(int fd, std::vector<uint8_t>& buffer, size_t send, size_t receive) {
    return WriteAll(fd, buffer.data(), send) && ReadAll(fd, buffer.data(), receive);
  }

 private:
  static void NoDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  static bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  static bool ReadAll(int fd, uint8_t* data, size_t size) {
    while (size > 0) {
      const ssize_t n = ::recv(fd, data, size, 0);
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
  void Answer() {
    std::vector<uint8_t> buffer(std::max(request_, reply_));
    for (;;) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      NoDelay(fd);
      while (ReadAll(fd, buffer.data(), request_) && WriteAll(fd, buffer.data(), reply_)) {
      }
      ::close(fd);
    }
  }

  size_t request_;
  size_t reply_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

// The round trips of one remote listing of the bench's users, with the sizes they have on the
// wire: a 516 request with the frees that travel with it, and a reply of 50 element packets and
// the closing packet.
void LoopbackRoundTrips(benchmark::State& state) {
  const double length = Bench::Get().MeanRecordLength();
  if (length <= 0) {
    state.SkipWithError("the exclusive listing did not measure the records");
    return;
  }
  constexpr size_t kHeader = 12;
  constexpr size_t kInt = 8;
  const size_t request = (kHeader + 4 * kInt) + (kHeader + kInt + 4 + 4 * kNextRecordBatch);
  const auto element = static_cast<size_t>(kHeader + kInt + 4 + length);
  const size_t reply = element * kNextRecordBatch + kHeader;
  LoopbackAnswerer answerer(request, reply);
  const int fd = answerer.Connect();
  if (fd < 0) {
    state.SkipWithError("no loopback connection");
    return;
  }
  std::vector<uint8_t> buffer(std::max(request, reply));
  const int64_t trips = (bench::BenchUserCount() + kNextRecordBatch - 1) / kNextRecordBatch;
  int64_t records = 0;
  for (auto _ : state) {
    for (int64_t trip = 0; trip < trips; ++trip) {
      if (!LoopbackAnswerer::Exchange(fd, buffer, request, reply)) {
        state.SkipWithError("the loopback connection failed");
        ::close(fd);
        return;
      }
    }
    records += bench::BenchUserCount();
  }
  ::close(fd);
  state.SetItemsProcessed(records);
}

// In this order: the exclusive connection is closed before the server starts, and the exclusive
// listing measures the records before the loopback round trips use their size.
BENCHMARK(ExclusiveListAllUsers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RemoteListAllUsers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoopbackRoundTrips)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The folder is built before anything is timed.
  return bench::RunWithRatios(
      argc, argv, [] { Bench::Get(); },
      {{"records per second", "ExclusiveListAllUsers", "exclusive", "RemoteListAllUsers", "remote",
        " (target: at most 3)"},
       {"records per second", "ExclusiveListAllUsers", "exclusive", "LoopbackRoundTrips",
        "round trips alone", " (the least any remote listing costs here)"}});
}

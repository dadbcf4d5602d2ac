/*
 * Runs the name-server test: each row's text is parsed as an IPv4 address, and that single server
 * is asked for the MX records of the configured name through the tester's own resolver. Each
 * outcome is written into a result table under a mutex and passed to the progress callback. Start
 * runs Run on a worker thread; Cancel sets a flag and stops the resolver, which ends the query
 * under way.
 */
#include "dns/dns_tester.h"

#include <arpa/inet.h>

#include "foundation/ipv4.h"

namespace quillon::dns {

std::optional<uint32_t> ParseServerAddress(std::string_view text) {
  in_addr address{};
  if (inet_pton(AF_INET, std::string(text).c_str(), &address) != 1) return std::nullopt;
  const uint32_t value = LoadIpv4(reinterpret_cast<const uint8_t*>(&address));
  if (value == 0) return std::nullopt;
  return value;
}

std::string ResultText(int code) {
  // Only a missing reply and the default code show as failures; every other code, RCODE errors
  // included, means the server answered.
  switch (code) {
    case kNoAnswer:
      return kResultNoResponse;
    case kNotReached:
      return kResultUnknownError;
    default:
      return kResultOk;
  }
}

std::string StartFailureText(const TStartStatus& status, uint16_t port) {
  if (status.port_busy) return "Local UDP port " + std::to_string(port) + " is busy";
  return status.error;
}

TDnsTester::~TDnsTester() {
  Cancel();
  Wait();
}

bool TDnsTester::Start(std::vector<std::string> rows, Progress progress, Finished finished) {
  // exchange makes the check and the claim one step, so two callers cannot both start; running_ is
  // cleared by the worker only after Finished returns.
  if (running_.exchange(true)) return false;
  // The previous worker has ended or is ending, but it must be joined before worker_ is assigned,
  // or the std::thread assignment would terminate the program.
  Wait();
  cancelled_ = false;
  worker_ = std::thread([this, rows = std::move(rows), progress = std::move(progress),
                         finished = std::move(finished)] {
    Run(rows, progress);
    if (finished) finished();
    running_ = false;
  });
  return true;
}

void TDnsTester::Cancel() {
  // The flag first: a worker that has not started its resolver yet sees it before asking.
  cancelled_ = true;
  resolver_.Stop();
}

void TDnsTester::Wait() {
  // Joining from the worker itself, as a Finished call would, would fail, so the worker's own
  // thread skips the join.
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

std::vector<std::string> TDnsTester::Results() const {
  std::lock_guard lock(mutex_);
  return results_;
}

void TDnsTester::Report(size_t row, const std::string& result, const Progress& progress) {
  {
    std::lock_guard lock(mutex_);
    results_[row] = result;
  }
  // The callback runs outside the lock, so it may call Results without deadlocking on the
  // non-recursive mutex.
  if (progress) progress(row, result);
}

std::vector<std::string> TDnsTester::Run(const std::vector<std::string>& rows,
                                         const Progress& progress) {
  {
    std::lock_guard lock(mutex_);
    results_.assign(rows.size(), std::string());
  }
  local_port_ = 0;
  resolver_.SetSettings({options_.timeout_ms, options_.tries, options_.server_port});
  TStartStatus status;
  if (!cancelled_) {
    status = resolver_.Start(options_.local_port);
    if (!status.started && status.port_busy && options_.any_port_when_busy) {
      status = resolver_.Start(0);
    }
  }
  local_port_ = status.local_port;
  // A resolver that cannot listen would make every server look silent; say why instead.
  const std::string start_failure =
      status.started ? std::string() : StartFailureText(status, options_.local_port);
  for (size_t row = 0; row < rows.size() && !cancelled_; ++row) {
    const std::optional<uint32_t> server = ParseServerAddress(rows[row]);
    if (!server) {
      Report(row, kResultInvalidAddress, progress);
      continue;
    }
    if (!status.started) {
      Report(row, start_failure, progress);
      continue;
    }
    Report(row, kResultTesting, progress);
    const auto list = std::make_shared<TNameServerList>(std::vector<uint32_t>{*server});
    const TQueryResult result = resolver_.Query(list, options_.query_name, kTypeMx);
    Report(row, cancelled_ ? kResultStopped : ResultText(result.code), progress);
  }
  resolver_.Stop();
  return Results();
}

}  // namespace quillon::dns

#pragma once
// Tests name servers by sending each one a real query and showing whether it responds. Runs on a
// worker thread of its own so that the window asking for it keeps repainting; it reports each
// row's result as it goes and can be stopped at any time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "dns/dns_resolver.h"

namespace quillon::dns {

// The texts a row's result shows.
inline constexpr char kResultInvalidAddress[] = "Invalid address";
inline constexpr char kResultTesting[] = "Testing...";
inline constexpr char kResultNoResponse[] = "No response";
inline constexpr char kResultUnknownError[] = "Unknown error";
inline constexpr char kResultOk[] = "OK";
inline constexpr char kResultStopped[] = "Stopped";

struct TTesterOptions {
  // The local UDP port asked for first; when another socket holds it and any_port_when_busy is
  // set, the system chooses one instead.
  uint16_t local_port = 12345;
  bool any_port_when_busy = true;
  int timeout_ms = 5000;
  int tries = 1;
  uint16_t server_port = 53;
  // Queried for its mail exchangers. Any answer, an error answer included, shows that the
  // server responds; the name is reserved for examples, so every server answers it at once.
  std::string query_name = "example.com";
};

// The server's address: a dotted IPv4 address other than 0.0.0.0, in the form of
// foundation/ipv4.h.
std::optional<uint32_t> ParseServerAddress(std::string_view text);

// The text a query's result code shows.
std::string ResultText(int code);

// "Local UDP port N is busy" when the port was taken; else the resolver's start error.
std::string StartFailureText(const TStartStatus& status, uint16_t port);

class TDnsTester {
 public:
  // Called on the worker thread with a row's index and its new result text.
  using Progress = std::function<void(size_t row, const std::string& result)>;
  // Called on the worker thread once every row is done or the test was stopped.
  using Finished = std::function<void()>;

  explicit TDnsTester(TTesterOptions options = {}) : options_(std::move(options)) {}
  // Stops a test in progress and waits for it.
  ~TDnsTester();
  TDnsTester(const TDnsTester&) = delete;
  TDnsTester& operator=(const TDnsTester&) = delete;

  // Starts testing the rows' addresses in order on the worker thread. False when a test is still
  // in progress (also when asked from its own Finished call).
  bool Start(std::vector<std::string> rows, Progress progress, Finished finished = {});
  // Stops the test in progress: the query under way ends at once and its row shows
  // kResultStopped; rows not reached keep their results.
  void Cancel();
  // Waits for the worker to finish.
  void Wait();

  // The results of the last test, row by row (empty for rows not reached). Call after Wait.
  std::vector<std::string> Results() const;
  // The local port the last test used; 0 when the resolver could not start.
  uint16_t LocalPort() const { return local_port_; }

  // The same test on the calling thread.
  std::vector<std::string> Run(const std::vector<std::string>& rows, const Progress& progress);

 private:
  void Report(size_t row, const std::string& result, const Progress& progress);

  const TTesterOptions options_;
  TDnsResolver resolver_;
  std::thread worker_;
  std::atomic<bool> running_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<uint16_t> local_port_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> results_;
};

}  // namespace quillon::dns

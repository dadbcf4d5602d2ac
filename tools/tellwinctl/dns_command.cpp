// dns-test SERVER... [--port N] [--timeout MS]: asks each name server for a test name's mail
// exchangers, as the console's DNS list does, and prints one line per server with its result.
// The status is 0 when every server responded and 1 otherwise; Ctrl-C stops the test.
#include <chrono>
#include <ostream>
#include <thread>

#include "dns/dns_tester.h"
#include "tools/tellwinctl/errors.h"
#include "tools/tellwinctl/offline_commands.h"

namespace quillon::tellwinctl {

namespace {

constexpr char kUsage[] = "usage: tellwinctl dns-test SERVER... [--port N] [--timeout MS]";

int Number(const std::vector<std::string>& args, size_t& i, int low, int high) {
  if (i + 1 >= args.size()) throw TUsageError(kUsage);
  const std::string& text = args[++i];
  size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    throw TUsageError(kUsage);
  }
  if (used != text.size() || value < low || value > high) throw TUsageError(kUsage);
  return value;
}

}  // namespace

int RunDnsTest(const std::vector<std::string>& args, TConsoleIo& io) {
  dns::TTesterOptions options;
  std::vector<std::string> servers;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--port") {
      options.server_port = static_cast<uint16_t>(Number(args, i, 1, 65535));
    } else if (args[i] == "--timeout") {
      options.timeout_ms = Number(args, i, 1, 600000);
    } else if (!args[i].empty() && args[i][0] != '-') {
      servers.push_back(args[i]);
    } else {
      throw TUsageError(kUsage);
    }
  }
  if (servers.empty()) throw TUsageError(kUsage);

  dns::TDnsTester tester(options);
  std::atomic<bool> done{false};
  tester.Start(servers, nullptr, [&done] { done = true; });
  bool interrupted = false;
  while (!done) {
    if (!interrupted && io.cancel && *io.cancel) {
      interrupted = true;
      tester.Cancel();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  tester.Wait();
  const std::vector<std::string> results = tester.Results();
  bool all_ok = true;
  for (size_t row = 0; row < servers.size(); ++row) {
    if (results[row].empty()) continue;
    *io.out << servers[row] << "\t" << results[row] << "\n";
    all_ok = all_ok && results[row] == dns::kResultOk;
  }
  if (interrupted) throw TInterrupted();
  return all_ok ? kExitOk : kExitFailure;
}

}  // namespace quillon::tellwinctl

// Resolving 10,000 names, one after the other, against dnsmasq on loopback: with the console's
// resolver, against the C library's res_nquery sent to the same server in the same run. Both ask
// for the A records of the same names and wait for each answer before the next query. The
// counters give the names per second of each and the ratio ours / reference (above 1 means
// faster).
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <resolv.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/rate_reporter.h"
#include "dns/dns_resolver.h"
#include "foundation/ipv4.h"
#include "testsupport/dnsmasq_fixture.h"

namespace {

using namespace quillon;

constexpr int kNames = 10000;
constexpr char kDomain[] = "bench.test";

std::unique_ptr<testing::TDnsmasq> server;
std::vector<std::string> names;

void Prepare() {
  const std::string missing = testing::TDnsmasq::Missing();
  if (!missing.empty()) throw std::runtime_error("missing " + missing);
  std::string hosts;
  for (int i = 0; i < kNames; ++i) {
    std::string name = "h";
    name += std::to_string(i);
    name += '.';
    name += kDomain;
    hosts += "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256) + " " + name + "\n";
    names.push_back(std::move(name));
  }
  server = std::make_unique<testing::TDnsmasq>(kDomain, hosts);
}

void Resolver(benchmark::State& state) {
  dns::TDnsResolver resolver;
  if (!resolver.Start(0).started) {
    state.SkipWithError("the resolver did not start");
    return;
  }
  resolver.SetSettings({5000, 1, static_cast<uint16_t>(server->Port())});
  const auto servers =
      std::make_shared<dns::TNameServerList>(std::vector<uint32_t>{PackIpv4(127, 0, 0, 1)});
  int64_t resolved = 0;
  for (auto _ : state) {
    for (const std::string& name : names) {
      const dns::TQueryResult result = resolver.Query(servers, name, dns::kTypeA);
      if (result.code != dns::kAnswered || result.answer->Records().empty()) {
        state.SkipWithError(("no answer for " + name).c_str());
        return;
      }
      ++resolved;
    }
  }
  state.SetItemsProcessed(resolved);
}

void LibcResQuery(benchmark::State& state) {
  struct __res_state resolver {};
  if (res_ninit(&resolver) != 0) {
    state.SkipWithError("res_ninit failed");
    return;
  }
  resolver.nscount = 1;
  resolver.nsaddr_list[0].sin_family = AF_INET;
  resolver.nsaddr_list[0].sin_port = htons(static_cast<uint16_t>(server->Port()));
  resolver.nsaddr_list[0].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  resolver.retrans = 5;
  resolver.retry = 1;
  unsigned char answer[NS_PACKETSZ];
  int64_t resolved = 0;
  for (auto _ : state) {
    for (const std::string& name : names) {
      const int length =
          res_nquery(&resolver, name.c_str(), ns_c_in, ns_t_a, answer, sizeof(answer));
      if (length < static_cast<int>(NS_HFIXEDSZ) || (answer[6] == 0 && answer[7] == 0)) {
        state.SkipWithError(("no answer for " + name).c_str());
        res_nclose(&resolver);
        return;
      }
      ++resolved;
    }
  }
  state.SetItemsProcessed(resolved);
  res_nclose(&resolver);
}

BENCHMARK(Resolver)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(LibcResQuery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return quillon::bench::RunWithRatio(
      argc, argv, Prepare,
      {"names/s", "Resolver", "resolver", "LibcResQuery", "res_nquery", " (target: 1 or more)"});
}

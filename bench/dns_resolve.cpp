// Resolving 10,000 names, one after the other, against dnsmasq on loopback: with the console's
// resolver, against the C library's res_nquery sent to the same server in the same run. Both ask
// for the A records of the same names and wait for each answer before the next query. The
// counters give the names per second of each and the ratio ours / reference (above 1 means
// faster).
// On a shared, busy machine the load changes between the two runs; Alternating therefore asks
// the same names in blocks of 100 that alternate between the two (each going first in turn), so
// that both meet the same load, and gives its own rates and ratio as counters.
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <resolv.h>

#include <algorithm>
#include <chrono>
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

std::shared_ptr<dns::TNameServerList> Loopback() {
  return std::make_shared<dns::TNameServerList>(std::vector<uint32_t>{PackIpv4(127, 0, 0, 1)});
}

// The resolver asking the loopback server; false when it did not start.
bool StartResolver(dns::TDnsResolver& resolver) {
  if (!resolver.Start(0).started) return false;
  resolver.SetSettings({5000, 1, static_cast<uint16_t>(server->Port())});
  return true;
}

bool ResolveWithOurs(dns::TDnsResolver& resolver,
                     const std::shared_ptr<dns::TNameServerList>& servers,
                     const std::string& name) {
  const dns::TQueryResult result = resolver.Query(servers, name, dns::kTypeA);
  return result.code == dns::kAnswered && !result.answer->Records().empty();
}

// The C library's resolver state asking the loopback server only, with the same time-out and
// tries; false when it could not be set up.
bool StartLibc(struct __res_state& resolver) {
  if (res_ninit(&resolver) != 0) return false;
  resolver.nscount = 1;
  resolver.nsaddr_list[0].sin_family = AF_INET;
  resolver.nsaddr_list[0].sin_port = htons(static_cast<uint16_t>(server->Port()));
  resolver.nsaddr_list[0].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  resolver.retrans = 5;
  resolver.retry = 1;
  return true;
}

bool ResolveWithLibc(struct __res_state& resolver, const std::string& name) {
  unsigned char answer[NS_PACKETSZ];
  const int length = res_nquery(&resolver, name.c_str(), ns_c_in, ns_t_a, answer, sizeof(answer));
  return length >= static_cast<int>(NS_HFIXEDSZ) && (answer[6] != 0 || answer[7] != 0);
}

void Resolver(benchmark::State& state) {
  dns::TDnsResolver resolver;
  if (!StartResolver(resolver)) {
    state.SkipWithError("the resolver did not start");
    return;
  }
  const auto servers = Loopback();
  int64_t resolved = 0;
  for (auto _ : state) {
    for (const std::string& name : names) {
      if (!ResolveWithOurs(resolver, servers, name)) {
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
  if (!StartLibc(resolver)) {
    state.SkipWithError("res_ninit failed");
    return;
  }
  int64_t resolved = 0;
  for (auto _ : state) {
    for (const std::string& name : names) {
      if (!ResolveWithLibc(resolver, name)) {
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

void Alternating(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr size_t kBlock = 100;
  dns::TDnsResolver ours;
  struct __res_state libc {};
  if (!StartResolver(ours) || !StartLibc(libc)) {
    state.SkipWithError("a resolver did not start");
    return;
  }
  const auto servers = Loopback();
  Clock::duration ours_time{};
  Clock::duration libc_time{};
  int64_t resolved = 0;
  bool ours_first = true;
  for (auto _ : state) {
    for (size_t start = 0; start < names.size(); start += kBlock) {
      const size_t end = std::min(names.size(), start + kBlock);
      for (int turn = 0; turn < 2; ++turn) {
        const bool with_ours = (turn == 0) == ours_first;
        const Clock::time_point begun = Clock::now();
        for (size_t i = start; i < end; ++i) {
          const bool answered = with_ours ? ResolveWithOurs(ours, servers, names[i])
                                          : ResolveWithLibc(libc, names[i]);
          if (!answered) {
            state.SkipWithError(("no answer for " + names[i]).c_str());
            res_nclose(&libc);
            return;
          }
        }
        (with_ours ? ours_time : libc_time) += Clock::now() - begun;
      }
      ours_first = !ours_first;
      resolved += static_cast<int64_t>(end - start);
    }
  }
  res_nclose(&libc);
  const double ours_seconds = std::chrono::duration<double>(ours_time).count();
  const double libc_seconds = std::chrono::duration<double>(libc_time).count();
  state.counters["resolver/s"] = static_cast<double>(resolved) / ours_seconds;
  state.counters["res_nquery/s"] = static_cast<double>(resolved) / libc_seconds;
  state.counters["ratio"] = libc_seconds / ours_seconds;
}

BENCHMARK(Resolver)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(LibcResQuery)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Alternating)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return quillon::bench::RunWithRatio(
      argc, argv, Prepare,
      {"names/s", "Resolver", "resolver", "LibcResQuery", "res_nquery", " (target: 1 or more)"});
}

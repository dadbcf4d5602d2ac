// dns-test: one line per server with its result, status 1 unless every server responded, and
// usage errors with status 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/dnsmasq_fixture.h"
#include "tools/tellwinctl/tests/offline_run.h"

namespace quillon::tellwinctl {
namespace {

using quillon::testing::TDnsmasq;

TEST(DnsTestCommand, PrintsEachServersResult) {
  // A non-empty result from Missing() means dnsmasq cannot be used, so the test is skipped instead
  // of failed.
  if (!TDnsmasq::Missing().empty()) GTEST_SKIP() << "dnsmasq is not installed";
  TDnsmasq server("quillon.test", "192.0.2.10 www.quillon.test\n");
  const std::string port = std::to_string(server.Port());
  // The query goes to the local dnsmasq on its own port, so one responding server gives status 0.
  TRun run = Console({"dns-test", "127.0.0.1", "--port", port});
  EXPECT_EQ(run.code, 0) << run.err << server.Log();
  EXPECT_EQ(run.out, "127.0.0.1\tOK\n");

  // The second server is a name rather than an IP address, so it reports Invalid address. Because
  // not every server responded, the status is 1, yet both lines are still printed.
  run = Console({"dns-test", "127.0.0.1", "ns.quillon.test", "--port", port});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "127.0.0.1\tOK\nns.quillon.test\tInvalid address\n");
}

// The list covers: no server, --port without a value, a zero port, a port with trailing garbage, a
// negative timeout and --tries. Each must exit with status 2 and print the usage text.
TEST(DnsTestCommand, RefusesBadArguments) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"dns-test"},
           {"dns-test", "127.0.0.1", "--port"},
           {"dns-test", "127.0.0.1", "--port", "0"},
           {"dns-test", "127.0.0.1", "--port", "53x"},
           {"dns-test", "127.0.0.1", "--timeout", "-5"},
           {"dns-test", "127.0.0.1", "--tries", "2"},
       }) {
    const TRun run = Console(args);
    // args.size() is printed to show which case failed.
    EXPECT_EQ(run.code, 2) << args.size();
    EXPECT_NE(run.err.find("usage: tellwinctl dns-test"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace quillon::tellwinctl

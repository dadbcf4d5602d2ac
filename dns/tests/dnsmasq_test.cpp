// The resolver and the tester against a real name server on loopback.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dns/dns_resolver.h"
#include "dns/dns_tester.h"
#include "foundation/ipv4.h"
#include "testsupport/dnsmasq_fixture.h"

namespace quillon::dns {
namespace {

using quillon::testing::TDnsmasq;

// servers_ holds only this address, so every query goes to the dnsmasq instance on loopback, at
// the port SetUp gives the resolver.
const uint32_t kLoopback = PackIpv4(127, 0, 0, 1);
// More addresses for one name than a 512-byte reply holds.
constexpr int kManyAddresses = 40;

std::string Hosts() {
  std::string hosts = "192.0.2.10 www.quillon.test\n192.0.2.25 mx1.quillon.test\n";
  for (int i = 0; i < kManyAddresses; ++i) {
    hosts += "198.51.100." + std::to_string(i + 1) + " many.quillon.test\n";
  }
  for (int i = 0; i < 50; ++i) {
    hosts += "203.0.113." + std::to_string(i + 1) + " host" + std::to_string(i) + ".quillon.test\n";
  }
  return hosts;
}

class DnsmasqTest : public ::testing::Test {
 protected:
  // One server serves every test in the suite. When dnsmasq is missing, server_ stays null and
  // each test skips. A failed start is kept instead, so that each test fails with its message.
  static void SetUpTestSuite() {
    if (!TDnsmasq::Missing().empty()) return;
    try {
      server_ = new TDnsmasq("quillon.test", Hosts(), {{"quillon.test", "mx1.quillon.test", 10}});
    } catch (const std::exception& error) {
      start_error_ = error.what();
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  // The start error is checked before the skip, so a server that failed to start fails the test
  // instead of skipping it.
  void SetUp() override {
    ASSERT_EQ(start_error_, "");
    if (!server_) GTEST_SKIP() << "dnsmasq is not installed (" << TDnsmasq::Missing() << ")";
    ASSERT_TRUE(resolver_.Start(0).started);
    // The third setting is the port that dnsmasq listens on, narrowed to the uint16_t the settings
    // hold.
    resolver_.SetSettings({5000, 2, static_cast<uint16_t>(server_->Port())});
  }

  TQueryResult Ask(const std::string& name, uint16_t type) {
    return resolver_.Query(servers_, name, type);
  }

  // Collects every record that Address can read as an IPv4 address; a result without an answer
  // gives an empty list.
  static std::vector<uint32_t> Addresses(const TQueryResult& result) {
    std::vector<uint32_t> addresses;
    if (!result.answer) return addresses;
    for (const TDnsRecord& record : result.answer->Records()) {
      if (std::optional<uint32_t> address = result.answer->Address(record)) {
        addresses.push_back(*address);
      }
    }
    return addresses;
  }

  static TDnsmasq* server_;
  static std::string start_error_;
  TDnsResolver resolver_;
  std::shared_ptr<TNameServerList> servers_ =
      std::make_shared<TNameServerList>(std::vector<uint32_t>{kLoopback});
};

TDnsmasq* DnsmasqTest::server_ = nullptr;
std::string DnsmasqTest::start_error_;

TEST_F(DnsmasqTest, AddressesAndMailExchangersAreResolved) {
  // Upper-case letters and a trailing dot must give the same answer as the plain name.
  for (const char* name : {"www.quillon.test", "WWW.Quillon.Test", "www.quillon.test."}) {
    const TQueryResult result = Ask(name, kTypeA);
    ASSERT_EQ(result.code, kAnswered) << name << "\n" << server_->Log();
    EXPECT_EQ(Addresses(result), std::vector<uint32_t>{PackIpv4(192, 0, 2, 10)}) << name;
    EXPECT_EQ(result.answer->Server(), kLoopback);
  }
  const TQueryResult mx = Ask("quillon.test", kTypeMx);
  ASSERT_EQ(mx.code, kAnswered) << server_->Log();
  // FirstAnswer is an index into Records() and is negative when there is no answer record, so it
  // is checked before indexing.
  ASSERT_GE(mx.answer->FirstAnswer(), 0);
  const std::optional<TMailExchanger> exchanger =
      mx.answer->MailExchanger(mx.answer->Records()[mx.answer->FirstAnswer()]);
  ASSERT_TRUE(exchanger);
  EXPECT_EQ(exchanger->preference, 10);
  EXPECT_EQ(exchanger->host, "mx1.quillon.test");
}

TEST_F(DnsmasqTest, AnAbsentNameIsReportedAsNotExisting) {
  EXPECT_EQ(Ask("absent.quillon.test", kTypeA).code, kNoSuchNameAuthoritative) << server_->Log();
}

// Forty A records do not fit a 512-byte reply, so the answer's datagram is only longer than
// kMaxUdpMessage if the resolver went on to TCP.
TEST_F(DnsmasqTest, AnAnswerTooLongForADatagramComesOverTcp) {
  const TQueryResult result = Ask("many.quillon.test", kTypeA);
  ASSERT_EQ(result.code, kAnswered) << server_->Log();
  EXPECT_GT(result.answer->Datagram().size(), kMaxUdpMessage);
  EXPECT_EQ(Addresses(result).size(), static_cast<size_t>(kManyAddresses));
}

// Four threads share one resolver, and each takes every fourth name (thread 1 asks host1, host5, …
// host49), so all 50 names are asked. A reply handed to the wrong thread would show up as a wrong
// address, for example host7 expecting 203.0.113.8.
TEST_F(DnsmasqTest, QueriesFromSeveralThreadsEachGetTheirOwnAnswer) {
  std::vector<std::future<bool>> workers;
  for (int thread = 0; thread < 4; ++thread) {
    workers.push_back(std::async(std::launch::async, [this, thread] {
      bool all = true;
      for (int i = thread; i < 50; i += 4) {
        const TQueryResult result = Ask("host" + std::to_string(i) + ".quillon.test", kTypeA);
        all = all && Addresses(result) ==
                         std::vector<uint32_t>{PackIpv4(203, 0, 113, static_cast<uint8_t>(i + 1))};
      }
      return all;
    }));
  }
  for (auto& worker : workers) EXPECT_TRUE(worker.get());
}

// The tester's server_port points at dnsmasq. "quillon.test" is a name, not a dotted address, so
// its row is rejected without a query.
TEST_F(DnsmasqTest, TheTesterFindsTheServerResponding) {
  TTesterOptions options;
  options.local_port = 0;
  options.server_port = static_cast<uint16_t>(server_->Port());
  TDnsTester tester(options);
  EXPECT_EQ(tester.Run({"127.0.0.1", "quillon.test"}, nullptr),
            (std::vector<std::string>{"OK", "Invalid address"}));
}

}  // namespace
}  // namespace quillon::dns

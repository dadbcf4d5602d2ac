/*
 * Tests for the DNS server list and the UDP resolver options as they are kept in the options
 * store. A list's text splits on blanks and semicolons into entries, without empty ones, and is
 * written back joined by single semicolons. The list lives in the Common section's DNSHost value.
 * Time-out, tries and local port are read from their own keys, and any value that is out of range
 * or cannot be read falls back to its built-in default.
 */
#include "dns/dns_list.h"

#include <gtest/gtest.h>

#include "dns/dns_resolver.h"
#include "model/options.h"
#include "model/tests/model_fixture.h"

namespace quillon::dns {
namespace {

TEST(DnsListText, BlanksAndSemicolonsSeparateAndSemicolonsJoin) {
  struct Case {
    const char* text;
    std::vector<std::string> entries;
    const char* written;
  } cases[] = {
      {"10.0.0.1; 10.0.0.2 10.0.0.3",
       {"10.0.0.1", "10.0.0.2", "10.0.0.3"},
       "10.0.0.1;10.0.0.2;10.0.0.3"},
      {";;  ns.example ;", {"ns.example"}, "ns.example"},
      {"", {}, ""},
      {" ; ", {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitDnsList(c.text), c.entries) << c.text;
    EXPECT_EQ(JoinDnsList(SplitDnsList(c.text)), c.written) << c.text;
  }
}

using DnsListOptionTest = quillon::testing::OptionsModelTest;

// With no DNSHost stored the list is empty; writing keeps the given order and replaces the whole
// text.
TEST_F(DnsListOptionTest, TheListIsTheCommonSectionsDnsHostText) {
  EXPECT_TRUE(ReadDnsList(*options_).empty());
  ASSERT_TRUE(options_->WriteString("Common", "DNSHost", "192.0.2.1 192.0.2.2;192.0.2.3"));
  EXPECT_EQ(ReadDnsList(*options_),
            (std::vector<std::string>{"192.0.2.1", "192.0.2.2", "192.0.2.3"}));
  ASSERT_TRUE(WriteDnsList(*options_, {"192.0.2.3", "192.0.2.1"}));
  EXPECT_EQ(options_->ReadString("Common", "DNSHost", "-"), "192.0.2.3;192.0.2.1");
}

// The option defaults must equal the resolver's built-in settings. Hex text is read too, so
// "0x3E8" gives 1000. Port 0 and 65535 are taken, but port 65536, a time-out or tries of 0,
// negatives and words each fall back to 30000, 3 or 12000.
TEST_F(DnsListOptionTest, TheUdpOptionsSetUpTheResolver) {
  const TResolverOptions defaults = ReadResolverOptions(*options_);
  EXPECT_EQ(defaults.timeout_ms, 30000);
  EXPECT_EQ(defaults.tries, 3);
  EXPECT_EQ(defaults.local_port, 12000);
  const TResolverSettings built_in;
  EXPECT_EQ(defaults.timeout_ms, built_in.timeout_ms);
  EXPECT_EQ(defaults.tries, built_in.tries);
  EXPECT_EQ(defaults.local_port, kDefaultLocalPort);

  const struct {
    const char* timeout;
    const char* tries;
    const char* port;
    TResolverOptions read;
  } cases[] = {
      {"2500", "1", "0", {2500, 1, 0}},           {"0x3E8", "5", "65535", {1000, 5, 65535}},
      {"0", "0", "65536", {30000, 3, 12000}},     {"-5", "-1", "-1", {30000, 3, 12000}},
      {"soon", "many", "any", {30000, 3, 12000}},
  };
  // All three keys are rewritten in every case, so no value is carried over from the case before.
  for (const auto& c : cases) {
    ASSERT_TRUE(options_->WriteString("Common", "UDP_DNS_Timeout", c.timeout));
    ASSERT_TRUE(options_->WriteString("Common", "UDP_DNS_MaxTries", c.tries));
    ASSERT_TRUE(options_->WriteString("Common", "UDP_DNS_Port", c.port));
    const TResolverOptions read = ReadResolverOptions(*options_);
    EXPECT_EQ(read.timeout_ms, c.read.timeout_ms) << c.timeout;
    EXPECT_EQ(read.tries, c.read.tries) << c.tries;
    EXPECT_EQ(read.local_port, c.read.local_port) << c.port;
  }
}

}  // namespace
}  // namespace quillon::dns

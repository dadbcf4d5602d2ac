#include "dns/dns_list.h"

#include <gtest/gtest.h>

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

TEST_F(DnsListOptionTest, TheListIsTheCommonSectionsDnsHostText) {
  EXPECT_TRUE(ReadDnsList(*options_).empty());
  ASSERT_TRUE(options_->WriteString("Common", "DNSHost", "192.0.2.1 192.0.2.2;192.0.2.3"));
  EXPECT_EQ(ReadDnsList(*options_),
            (std::vector<std::string>{"192.0.2.1", "192.0.2.2", "192.0.2.3"}));
  ASSERT_TRUE(WriteDnsList(*options_, {"192.0.2.3", "192.0.2.1"}));
  EXPECT_EQ(options_->ReadString("Common", "DNSHost", "-"), "192.0.2.3;192.0.2.1");
}

}  // namespace
}  // namespace quillon::dns

// The configuration tree on a demo folder: every node in order with its caption and page, paths
// joined by " > " (captions holding "/"), finding nodes, and the domains under "Domains" shown by
// their display names, sorted, and kept in step when added, renamed and deleted.
#include <gtest/gtest.h>

#include "drivers/driver_registry.h"
#include "drivers/server_options.h"
#include "shell/config_tree.h"
#include "shell/tests/shell_fixture.h"

namespace quillon::shell {
namespace {

// Uses the shared fixture for the demo folder, the server copy and the Error Log.
class ConfigTreeTest : public ShellFixture {};

// Collects each node's path in AllNodes order, so comparing the lists also checks the order.
std::vector<std::string> Paths(const TConfigTree& tree) {
  std::vector<std::string> paths;
  for (const TConfigNode* node : tree.AllNodes()) paths.push_back(node->Path());
  return paths;
}

TEST_F(ConfigTreeTest, EveryNodeOfTheDemoFolderInOrder) {
  // The working directory is set to the demo folder's server copy before OpenServerFolder runs.
  std::filesystem::current_path(origin_->Path() + "server");
  TDrivers drivers;
  ASSERT_TRUE(OpenServerFolder(drivers)) << ErrorLines();
  // The tree is built only from the domain names, and the connection is closed before any check.
  const TConfigTree tree(ReadDomainNames(drivers));
  drivers.Disconnect();

  // The demo folder has three domains, listed sorted under Domains. Captions that contain "/",
  // such as "ETRN/ATRN", stay one path segment because segments are joined with " > ".
  const std::vector<std::string> expected = {
      "Antispam",
      "Antivirus",
      "Domains",
      "Domains > example.com",
      "Domains > example.net",
      "Domains > example.org",
      "Groups",
      "Access lists",
      "Access lists > Black Lists",
      "Access lists > Black Lists > Address",
      "Access lists > Black Lists > Host",
      "Access lists > Black Lists > IP",
      "Access lists > White Lists",
      "Access lists > White Lists > Address",
      "Access lists > White Lists > Host",
      "Access lists > White Lists > IP",
      "Access lists > Advanced rulesets",
      "Access lists > Advanced rulesets > Address rules",
      "Access lists > Advanced rulesets > IP/Host rules",
      "Misc",
      "Misc > Schedules",
      "Misc > ETRN/ATRN",
      "Misc > Remote POP",
      "Misc > Global Admins",
      "Options",
      "Options > Common",
      "Options > Protocols",
      "Options > DNS/Relay",
      "Options > Logs",
      "Options > Security",
      "Options > Networking",
      "Options > Archive&Audit",
      "Administration",
      "Administration > Search message audit",
  };
  EXPECT_EQ(Paths(tree), expected);
  // Every path finds its own node.
  for (const TConfigNode* node : tree.AllNodes()) EXPECT_EQ(tree.Find(node->Path()), node);
}

TEST_F(ConfigTreeTest, NodesOpenTheirPagesOnTheirDataSets) {
  // A tree needs only the domain names, so no server is opened here.
  const TConfigTree tree({"example.com"});
  struct Case {
    const char* path;
    TPageKind page;
    int32_t data_set;
  };
  // A data set of 0 marks pages that are bound to no data set, such as the archive options and the
  // access lists description.
  const Case cases[] = {
      {"Domains", TPageKind::kDomains, kDomains},
      {"Domains > example.com", TPageKind::kUsers, kUsers},
      {"Groups", TPageKind::kGroups, kGroups},
      {"Access lists > Black Lists > IP", TPageKind::kIpBlackList, kIpBlackList},
      {"Access lists > White Lists > Address", TPageKind::kAddressWhiteList, kAddrWhiteList},
      {"Access lists > Advanced rulesets > IP/Host rules", TPageKind::kIpHostRules, kIpHostRules},
      {"Misc > ETRN/ATRN", TPageKind::kEtrnAtrn, kEtrnAtrns},
      {"Misc > Remote POP", TPageKind::kRemotePop, kRemotePops},
      {"Misc > Global Admins", TPageKind::kGlobalAdmins, kGlobalAdmins},
      {"Options > Archive&Audit", TPageKind::kArchiveOptions, 0},
      {"Access lists", TPageKind::kAccessDescription, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const TConfigNode* node = tree.Find(c.path);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Page(), c.page);
    EXPECT_EQ(PageInfo(node->Page()).data_set_type, c.data_set);
    EXPECT_STRNE(PageInfo(node->Page()).capability, "");
  }
  // None of these may match: an empty path, an unknown domain, a prefix of a caption, "/" used as
  // the separator, a skipped level, an empty last segment, and a caption repeated as its own
  // child.
  for (const char* missing : {"", "Domains > example.org", "Misc > ETRN", "Misc/ETRN/ATRN",
                              "Access lists > IP", "Groups > ", "Antispam > Antispam"}) {
    EXPECT_EQ(tree.Find(missing), nullptr) << missing;
  }
  // The window caption joins the same captions with backslashes.
  EXPECT_EQ(tree.Find("Access lists > White Lists > IP")->Path("\\"),
            "Access lists\\White Lists\\IP");
}

TEST_F(ConfigTreeTest, DomainsAreShownByDisplayNameAndKeptSorted) {
  // One name is stored in its "xn--" form and must be shown by its display name. The literals are
  // split after "\xBC" so that the following 'c' is not read as part of the hex escape.
  TConfigTree tree({"zeta.example", "xn--bcher-kva.example", "Alpha.example"});
  auto captions = [&] {
    std::string all;
    for (const auto& node : tree.DomainsNode().Children()) all += node->Caption() + ",";
    return all;
  };
  // The sort ignores case: "Alpha" comes before the display name starting with "b", and that comes
  // before "zeta".
  EXPECT_EQ(captions(),
            "Alpha.example,b\xC3\xBC"
            "cher.example,zeta.example,");
  const TConfigNode* idn = tree.Find(
      "Domains > b\xC3\xBC"
      "cher.example");
  ASSERT_NE(idn, nullptr);
  EXPECT_EQ(idn->DomainName(), "xn--bcher-kva.example");
  EXPECT_EQ(tree.Find("Domains > xn--bcher-kva.example"), idn) << "the stored name finds it too";

  tree.AddDomain("beta.example");
  EXPECT_EQ(captions(),
            "Alpha.example,beta.example,b\xC3\xBC"
            "cher.example,zeta.example,");
  // The old name is matched regardless of case ("ZETA.example" finds "zeta.example"). The new name
  // "aaa.example" sorts ahead of "Alpha.example", which shows that case is ignored.
  tree.RenameDomain("ZETA.example", "aaa.example");
  EXPECT_EQ(captions(),
            "aaa.example,Alpha.example,beta.example,b\xC3\xBC"
            "cher.example,");
  tree.RemoveDomain("beta.example");
  EXPECT_EQ(captions(),
            "aaa.example,Alpha.example,b\xC3\xBC"
            "cher.example,");
  // Row is the node's position among its siblings after all the changes: "aaa.example" is first,
  // and the display-name domain comes after "Alpha.example".
  EXPECT_EQ(tree.Find("Domains > aaa.example")->Row(), 0);
  EXPECT_EQ(tree.Find("Domains > b\xC3\xBC"
                      "cher.example")
                ->Row(),
            2);
}

TEST_F(ConfigTreeTest, DescriptionPagesHoldTheirTexts) {
  const TDescriptionPage* black = DescriptionPage(TPageKind::kBlackListDescription);
  ASSERT_NE(black, nullptr);
  EXPECT_EQ(black->top_lines,
            (std::vector<std::string>{
                "Black list blocks messages from unwanted IP Addresses, Hosts, Mail addresses",
                "(white list is more powerfull than black list)"}));
  const TDescriptionPage* misc = DescriptionPage(TPageKind::kMiscDescription);
  ASSERT_NE(misc, nullptr);
  ASSERT_EQ(misc->labels.size(), 4u);
  EXPECT_STREQ(misc->labels[3].name, "Global Admins:");
  EXPECT_STREQ(misc->labels[3].description, "users which can monitor and fully administer server");
  EXPECT_TRUE(DescriptionPage(TPageKind::kAccessDescription)->test_button);
  EXPECT_EQ(DescriptionPage(TPageKind::kOptionsDescription)->labels.size(), 6u);
  ASSERT_NE(DescriptionPage(TPageKind::kAdministrationDescription), nullptr);
  // Only description kinds have a description page; any other kind gives null.
  EXPECT_EQ(DescriptionPage(TPageKind::kGroups), nullptr);
}

TEST_F(ConfigTreeTest, UserLinks) {
  struct Case {
    const char* text;
    bool valid;
    const char* local_part = "";
    const char* domain = "";
  };
  // The cases cover a quoted local part, an escaped quote and an at sign inside quotes, and a bare
  // domain whose local part is the domain itself. The rejected ones are an unclosed quote, text
  // after the closing quote, an empty domain, and empty text.
  const Case cases[] = {
      {"alice@example.com", true, "alice", "example.com"},
      {"\"a b\"@example.com", true, "a b", "example.com"},
      {"\"a\\\"b@c\"@example.com", true, "a\"b@c", "example.com"},
      {"example.com", true, "example.com", "example.com"},
      {"\"open@example.com", false},
      {"\"a\"x@example.com", false},
      {"alice@", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<TUserLink> link = ParseUserLink(c.text);
    ASSERT_EQ(link.has_value(), c.valid);
    if (!link) continue;
    EXPECT_EQ(link->local_part, c.local_part);
    EXPECT_EQ(link->domain, c.domain);
  }
  TConfigTree tree({"example.com"});
  // FindDomain matches regardless of case, as RenameDomain does.
  const TConfigNode* node = tree.FindDomain("EXAMPLE.com");
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(tree.Contains(node));
  tree.RemoveDomain("example.com");
  EXPECT_EQ(tree.FindDomain("example.com"), nullptr);
  // After removal the old pointer is only compared, never dereferenced; Contains reports that the
  // node is gone.
  EXPECT_FALSE(tree.Contains(node));
}

}  // namespace
}  // namespace quillon::shell

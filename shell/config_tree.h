#pragma once
// The configuration tree of the main window: every place the administrator can open, in the
// order the tree shows them, each with the page it opens and the data set that page edits. The
// domains appear under "Domains", one node each, captioned with the display form of the name and
// sorted. A node is found by its path: the captions from the top down joined by " > " (captions
// may hold "/" and "\", as "Misc > ETRN/ATRN" does).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {
class TDrivers;
}

namespace quillon::shell {

// The page a node opens.
enum class TPageKind {
  kAntispam,
  kAntivirus,
  kDomains,
  kUsers,
  kGroups,
  kAccessDescription,
  kBlackListDescription,
  kAddressBlackList,
  kHostBlackList,
  kIpBlackList,
  kWhiteListDescription,
  kAddressWhiteList,
  kHostWhiteList,
  kIpWhiteList,
  kRuleOptions,
  kAddressRules,
  kIpHostRules,
  kMiscDescription,
  kSchedules,
  kEtrnAtrn,
  kRemotePop,
  kGlobalAdmins,
  kOptionsDescription,
  kCommonOptions,
  kProtocolOptions,
  kDnsOptions,
  kLogOptions,
  kSecurityOptions,
  kNetworkingOptions,
  kArchiveOptions,
  kAdministrationDescription,
  kMessageAuditSearch,
};

struct TPageInfo {
  TPageKind kind;
  // What the page lets the administrator do, in words.
  const char* capability;
  // The data set the page is handed (a type of the driver interface), 0 for none. The users
  // page is handed its domain's record instead.
  int32_t data_set_type;
};

const TPageInfo& PageInfo(TPageKind kind);

// The static texts of a description page: a text at the top, then pairs of a bold name and
// its description.
struct TDescriptionLabel {
  const char* name;
  const char* description;
};
struct TDescriptionPage {
  std::vector<std::string> top_lines;
  std::vector<TDescriptionLabel> labels;
  // The access lists' page offers the rules tester ("Test").
  bool test_button = false;
};

// The texts of a description page; nullptr for the other pages.
const TDescriptionPage* DescriptionPage(TPageKind kind);

class TConfigNode {
 public:
  TConfigNode(std::string caption, TPageKind page, TConfigNode* parent)
      : caption_(std::move(caption)), page_(page), parent_(parent) {}

  // UTF-8.
  const std::string& Caption() const { return caption_; }
  TPageKind Page() const { return page_; }
  const TConfigNode* Parent() const { return parent_; }
  const std::vector<std::unique_ptr<TConfigNode>>& Children() const { return children_; }
  // The stored (ASCII) name of a domain node; empty for the others.
  const std::string& DomainName() const { return domain_; }
  // The row of the node among its parent's children.
  int Row() const;
  // The captions from the top down joined by `separator`.
  std::string Path(std::string_view separator = " > ") const;

 private:
  friend class TConfigTree;
  std::string caption_;
  TPageKind page_;
  TConfigNode* parent_;
  std::string domain_;
  std::vector<std::unique_ptr<TConfigNode>> children_;
};

class TConfigTree {
 public:
  // The whole tree with these domains (stored names) under "Domains".
  explicit TConfigTree(const std::vector<std::string>& domains = {});

  const std::vector<std::unique_ptr<TConfigNode>>& TopLevel() const { return top_; }
  // Every node, parents before their children, in the order the tree shows them.
  std::vector<const TConfigNode*> AllNodes() const;
  // The node of a path (captions joined by " > "; a domain also by its stored name); nullptr
  // when there is none.
  const TConfigNode* Find(std::string_view path) const;
  const TConfigNode& DomainsNode() const { return *domains_; }
  // The node of a domain by its stored name (in any case); nullptr when there is none.
  const TConfigNode* FindDomain(std::string_view name) const;
  // Whether the node is in the tree now (a domain's node goes when the domain does).
  bool Contains(const TConfigNode* node) const;

  // Keeping "Domains" in step with the domains page.
  const TConfigNode& AddDomain(const std::string& name);
  void RemoveDomain(const std::string& name);
  void RenameDomain(const std::string& old_name, const std::string& new_name);

 private:
  void SortDomains();

  std::vector<std::unique_ptr<TConfigNode>> top_;
  TConfigNode* domains_ = nullptr;
};

// Where a link to a user leads: the text is an address, a local part (in double quotes, inside
// which a backslash makes the next character literal) and "@" and a domain; without "@" the
// whole text is the local part and names the domain as well.
struct TUserLink {
  std::string local_part;
  std::string domain;
};
// Nothing when the text is no address (an unclosed quote, text after the quotes before "@",
// an empty domain).
std::optional<TUserLink> ParseUserLink(std::string_view text);

// The stored names of the domains, read through the registry; empty, with the reason sent to
// the error hook, when the domain set cannot be read.
std::vector<std::string> ReadDomainNames(TDrivers& drivers);

}  // namespace quillon::shell

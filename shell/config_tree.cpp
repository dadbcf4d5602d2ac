/*
 * Builds the console's navigation tree from a fixed table of captions and depths plus one node per
 * mail domain, and answers look-ups on it. kPages gives each page kind its title and a number,
 * kFixedNodes lays the fixed nodes out in tree order, and domain nodes under "Domains" are
 * re-sorted by caption after each add or rename. Nodes reach their parent by raw pointer and own
 * their children through unique_ptr, so a removed domain's pointers dangle; Contains compares
 * addresses only. The file also parses user links and reads the domain names from the domain
 * store.
 */
#include "shell/config_tree.h"

#include <algorithm>

#include "editing/containers/name_coding.h"
#include "foundation/ascii_text.h"
#include "model/domain.h"
#include "model/registry_sets.h"
#include "platform/codepage.h"

namespace quillon::shell {

namespace {

// PageInfo scans this table in order; the third value is 0 for pages without one.
constexpr TPageInfo kPages[] = {
    {TPageKind::kAntispam, "Anti-spam settings and engines", 0},
    {TPageKind::kAntivirus, "Anti-virus plug-ins", 0},
    {TPageKind::kDomains, "Mail domains", kDomains},
    {TPageKind::kUsers, "Users of the domain", kUsers},
    {TPageKind::kGroups, "Groups", kGroups},
    {TPageKind::kAccessDescription, "Access lists", 0},
    {TPageKind::kBlackListDescription, "Black lists", 0},
    {TPageKind::kAddressBlackList, "Address black list", kAddrBlackList},
    {TPageKind::kHostBlackList, "Host black list", kHostBlackList},
    {TPageKind::kIpBlackList, "IP black list", kIpBlackList},
    {TPageKind::kWhiteListDescription, "White lists", 0},
    {TPageKind::kAddressWhiteList, "Address white list", kAddrWhiteList},
    {TPageKind::kHostWhiteList, "Host white list", kHostWhiteList},
    {TPageKind::kIpWhiteList, "IP white list", kIpWhiteList},
    {TPageKind::kRuleOptions, "Rule levels", 0},
    {TPageKind::kAddressRules, "Address rules", kAddressRules},
    {TPageKind::kIpHostRules, "IP and host rules", kIpHostRules},
    {TPageKind::kMiscDescription, "Miscellaneous configuration", 0},
    {TPageKind::kSchedules, "Schedules", kSchedules},
    {TPageKind::kEtrnAtrn, "ETRN/ATRN jobs", kEtrnAtrns},
    {TPageKind::kRemotePop, "Remote POP jobs", kRemotePops},
    {TPageKind::kGlobalAdmins, "Global administrators", kGlobalAdmins},
    {TPageKind::kOptionsDescription, "Server options", 0},
    {TPageKind::kCommonOptions, "Common options", 0},
    {TPageKind::kProtocolOptions, "Protocol options", 0},
    {TPageKind::kDnsOptions, "DNS and relay options", 0},
    {TPageKind::kLogOptions, "Log options", 0},
    {TPageKind::kSecurityOptions, "Security options", 0},
    {TPageKind::kNetworkingOptions, "Networking options", 0},
    {TPageKind::kArchiveOptions, "Archive and audit options", 0},
    {TPageKind::kAdministrationDescription, "Administration", 0},
    {TPageKind::kMessageAuditSearch, "Message audit search", 0},
};

// The fixed nodes in the order of the tree: depth, caption, page. Domains are added under
// "Domains" as they are read.
struct TFixedNode {
  int depth;
  const char* caption;
  TPageKind page;
};

// Rows must come in tree order, each depth at most one more than the row before: a row's parent is
// the last row seen one level up, so "Address" at depth 2 goes under the "Black Lists" row above
// it.
constexpr TFixedNode kFixedNodes[] = {
    {0, "Antispam", TPageKind::kAntispam},
    {0, "Antivirus", TPageKind::kAntivirus},
    {0, "Domains", TPageKind::kDomains},
    {0, "Groups", TPageKind::kGroups},
    {0, "Access lists", TPageKind::kAccessDescription},
    {1, "Black Lists", TPageKind::kBlackListDescription},
    {2, "Address", TPageKind::kAddressBlackList},
    {2, "Host", TPageKind::kHostBlackList},
    {2, "IP", TPageKind::kIpBlackList},
    {1, "White Lists", TPageKind::kWhiteListDescription},
    {2, "Address", TPageKind::kAddressWhiteList},
    {2, "Host", TPageKind::kHostWhiteList},
    {2, "IP", TPageKind::kIpWhiteList},
    {1, "Advanced rulesets", TPageKind::kRuleOptions},
    {2, "Address rules", TPageKind::kAddressRules},
    {2, "IP/Host rules", TPageKind::kIpHostRules},
    {0, "Misc", TPageKind::kMiscDescription},
    {1, "Schedules", TPageKind::kSchedules},
    {1, "ETRN/ATRN", TPageKind::kEtrnAtrn},
    {1, "Remote POP", TPageKind::kRemotePop},
    {1, "Global Admins", TPageKind::kGlobalAdmins},
    {0, "Options", TPageKind::kOptionsDescription},
    {1, "Common", TPageKind::kCommonOptions},
    {1, "Protocols", TPageKind::kProtocolOptions},
    {1, "DNS/Relay", TPageKind::kDnsOptions},
    {1, "Logs", TPageKind::kLogOptions},
    {1, "Security", TPageKind::kSecurityOptions},
    {1, "Networking", TPageKind::kNetworkingOptions},
    {1, "Archive&Audit", TPageKind::kArchiveOptions},
    {0, "Administration", TPageKind::kAdministrationDescription},
    {1, "Search message audit", TPageKind::kMessageAuditSearch},
};

const TDescriptionPage kMiscPage{
    {"This section is provided for customization of miscellaneous configuration"},
    {{"Schedules:", "periodical action definitions"},
     {"ETRN/ATRN:", "servers that temporary store mail for our domains"},
     {"Remote POP:", "descriptions of remote POP mailboxes for periodical checking"},
     {"Global Admins:", "users which can monitor and fully administer server"}}};
const TDescriptionPage kOptionsPage{
    {"This section is provided for customization of server options (server must be "
     "restarted)."},
    {{"Common: ", "general preferences (directories, max message size, etc.)"},
     {"Protocols: ", "per protocol configuration of max connection count, timeouts, etc."},
     {"DNS: ", "DNS preferences"},
     {"Log: ", "configures log splitting, which sessions to log and log storage"},
     {"Security: ", "SSL/TLS configuration, keys"},
     {"Networking: ", "network configuration parameters"}}};
const TDescriptionPage kAccessPage{
    {"Controls filtration of messages"},
    {{"Black list:", "messages, which will satisfy black list conditions will always block"},
     {"White list:", "messages, which will satisfy white list conditions cannot be blocked"},
     {"Advanced rulesets:", "custom rules (for advanced users)"}},
    true};
const TDescriptionPage kBlackListPage{
    {"Black list blocks messages from unwanted IP Addresses, Hosts, Mail addresses",
     "(white list is more powerfull than black list)"},
    {}};
const TDescriptionPage kWhiteListPage{
    {"White list can unblock important IP Addresses, Host, Mail addresses, which are in Black "
     "list."},
    {}};
const TDescriptionPage kAdministrationPage{{}, {}};

// The caption is the stored name converted from the host code page to UTF-8; domain_ keeps the
// stored form for look-ups.
std::string DisplayName(const std::string& stored) {
  return platform::WideToUtf8(HostToUnicode(stored));
}

// Alphabetical without regard to ASCII case; equal texts by their bytes.
bool CaptionBefore(const std::unique_ptr<TConfigNode>& a, const std::unique_ptr<TConfigNode>& b) {
  const std::string left = LowerAscii(a->Caption());
  const std::string right = LowerAscii(b->Caption());
  return left != right ? left < right : a->Caption() < b->Caption();
}

}  // namespace

// A kind not in kPages yields its first entry rather than failing.
const TPageInfo& PageInfo(TPageKind kind) {
  for (const TPageInfo& info : kPages) {
    if (info.kind == kind) return info;
  }
  return kPages[0];
}

// Only the six description kinds have a page; every other kind gets null.
const TDescriptionPage* DescriptionPage(TPageKind kind) {
  switch (kind) {
    case TPageKind::kMiscDescription:
      return &kMiscPage;
    case TPageKind::kOptionsDescription:
      return &kOptionsPage;
    case TPageKind::kAccessDescription:
      return &kAccessPage;
    case TPageKind::kBlackListDescription:
      return &kBlackListPage;
    case TPageKind::kWhiteListDescription:
      return &kWhiteListPage;
    case TPageKind::kAdministrationDescription:
      return &kAdministrationPage;
    default:
      return nullptr;
  }
}

// Position among the parent's children by address; top-level nodes give -1 although they sit in
// top_.
int TConfigNode::Row() const {
  if (parent_ == nullptr) return -1;
  const auto& siblings = parent_->children_;
  for (size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == this) return static_cast<int>(i);
  }
  return -1;
}

// Prepends each ancestor's caption: the IP white list node with " > " gives "Access lists > White
// Lists > IP".
std::string TConfigNode::Path(std::string_view separator) const {
  std::string path = caption_;
  for (const TConfigNode* node = parent_; node != nullptr; node = node->parent_)
    path = node->caption_ + std::string(separator) + path;
  return path;
}

// domains_ is set from the kDomains row, and the domain loop below relies on it.
TConfigTree::TConfigTree(const std::vector<std::string>& domains) {
  std::vector<TConfigNode*> parents;
  for (const TFixedNode& fixed : kFixedNodes) {
    // Trims the stack to the row's depth: after "Black Lists" (depth 1) the stack is [Access
    // lists, Black Lists], so a depth-2 row goes under "Black Lists", while depth 0 empties it and
    // the row goes into top_.
    parents.resize(static_cast<size_t>(fixed.depth));
    TConfigNode* parent = parents.empty() ? nullptr : parents.back();
    auto node = std::make_unique<TConfigNode>(fixed.caption, fixed.page, parent);
    TConfigNode* added = node.get();
    (parent != nullptr ? parent->children_ : top_).push_back(std::move(node));
    if (fixed.page == TPageKind::kDomains) domains_ = added;
    parents.push_back(added);
  }
  for (const std::string& name : domains) {
    // Domain nodes open the users page and keep the stored name beside the display caption.
    auto node = std::make_unique<TConfigNode>(DisplayName(name), TPageKind::kUsers, domains_);
    node->domain_ = name;
    domains_->children_.push_back(std::move(node));
  }
  SortDomains();
}

void TConfigTree::SortDomains() {
  // Nodes move as owning pointers, so references to them stay valid; equal captions keep their
  // order.
  std::stable_sort(domains_->children_.begin(), domains_->children_.end(), CaptionBefore);
}

// Depth-first preorder without recursion: children are pushed in reverse so the first is popped
// first, giving the order of kFixedNodes with the domains after "Domains".
std::vector<const TConfigNode*> TConfigTree::AllNodes() const {
  std::vector<const TConfigNode*> nodes;
  std::vector<const TConfigNode*> pending;
  for (auto it = top_.rbegin(); it != top_.rend(); ++it) pending.push_back(it->get());
  while (!pending.empty()) {
    const TConfigNode* node = pending.back();
    pending.pop_back();
    nodes.push_back(node);
    for (auto it = node->Children().rbegin(); it != node->Children().rend(); ++it)
      pending.push_back(it->get());
  }
  return nodes;
}

// Each part of the path must equal a caption exactly, or a domain node's stored name; "Access
// lists > Black Lists > IP" descends three levels.
const TConfigNode* TConfigTree::Find(std::string_view path) const {
  static constexpr std::string_view kSeparator = " > ";
  const std::vector<std::unique_ptr<TConfigNode>>* level = &top_;
  const TConfigNode* found = nullptr;
  while (true) {
    const size_t end = path.find(kSeparator);
    const std::string_view caption = path.substr(0, end);
    found = nullptr;
    for (const auto& node : *level) {
      if (node->Caption() == caption ||
          (!node->DomainName().empty() && node->DomainName() == caption)) {
        found = node.get();
        break;
      }
    }
    // Null at the first part with no match, else the node of the last part.
    if (found == nullptr || end == std::string_view::npos) return found;
    path.remove_prefix(end + kSeparator.size());
    level = &found->Children();
  }
}

// Compares stored names without regard to case and returns the first match.
const TConfigNode* TConfigTree::FindDomain(std::string_view name) const {
  for (const auto& node : domains_->children_) {
    if (EqualsNoCase(node->DomainName(), name)) return node.get();
  }
  return nullptr;
}

// Rebuilds the full node list on each call, so a pointer can be tested without dereferencing it.
bool TConfigTree::Contains(const TConfigNode* node) const {
  const std::vector<const TConfigNode*> nodes = AllNodes();
  return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

// Duplicates are not checked; the returned reference stays valid through the sort.
const TConfigNode& TConfigTree::AddDomain(const std::string& name) {
  auto node = std::make_unique<TConfigNode>(DisplayName(name), TPageKind::kUsers, domains_);
  node->domain_ = name;
  const TConfigNode& added = *node;
  domains_->children_.push_back(std::move(node));
  SortDomains();
  return added;
}

void TConfigTree::RemoveDomain(const std::string& name) {
  auto& children = domains_->children_;
  // Removes every node whose stored name matches without regard to case, destroying it and its
  // children.
  std::erase_if(children, [&](const auto& node) { return EqualsNoCase(node->DomainName(), name); });
}

// Renames every case-insensitive match, then re-sorts since the caption changed.
void TConfigTree::RenameDomain(const std::string& old_name, const std::string& new_name) {
  for (auto& node : domains_->children_) {
    if (EqualsNoCase(node->DomainName(), old_name)) {
      node->domain_ = new_name;
      node->caption_ = DisplayName(new_name);
    }
  }
  SortDomains();
}

// Trace "\"a\\\"b\"@host": the quoted part gives local part a"b and the domain is "host";
// unquoted, the last "@" splits, so "a@b@c" gives "a@b" and "c". Without "@" the whole text
// becomes both local part and domain, and "user@" fails on its empty domain.
std::optional<TUserLink> ParseUserLink(std::string_view text) {
  TUserLink link;
  size_t pos = 0;
  if (!text.empty() && text[0] == '"') {
    for (pos = 1; pos < text.size() && text[pos] != '"'; ++pos) {
      // A backslash before the last byte makes the next byte literal.
      if (text[pos] == '\\' && pos + 1 < text.size()) ++pos;
      link.local_part += text[pos];
    }
    if (pos >= text.size()) return std::nullopt;
    ++pos;
    // After the closing quote only "@" or the end of text may follow.
    if (pos < text.size() && text[pos] != '@') return std::nullopt;
  } else {
    pos = text.rfind('@');
    if (pos == std::string_view::npos) pos = text.size();
    link.local_part = std::string(text.substr(0, pos));
  }
  link.domain = pos < text.size() ? std::string(text.substr(pos + 1)) : std::string(text);
  if (link.domain.empty()) return std::nullopt;
  return link;
}

// Stored names in the store's order; empty when the store cannot be opened, with the read
// operation held for the whole walk.
std::vector<std::string> ReadDomainNames(TDrivers& drivers) {
  std::vector<std::string> names;
  TRefHolder<TDomains> domains(OpenDomains(drivers));
  if (!domains) return names;
  TReadOperation read(*domains);
  domains->ForEach([&](TDomain& domain) {
    names.push_back(domain.Name());
    return true;
  });
  return names;
}

}  // namespace quillon::shell

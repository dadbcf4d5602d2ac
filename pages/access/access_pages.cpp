/*
 * Builds the page for a configuration node's page kind, together with the set it edits, opened
 * through the context's drivers. The two rule kinds get their own page classes. The six list kinds
 * share TPatternListPage, and OpenListSet picks the set. Other kinds give an empty TMadePage.
 */
#include "pages/access/access_pages.h"

#include "model/registry_sets.h"
#include "pages/access/list_page.h"
#include "pages/access/rule_pages.h"

namespace quillon::pages {

namespace {

using shell::TPageKind;

// Maps each of the six list kinds to the function that opens its set; any other kind gives
// nullptr.
TCustomSet* OpenListSet(TPageKind kind, TDrivers& drivers) {
  switch (kind) {
    case TPageKind::kAddressBlackList:
      return OpenAddrBlackList(drivers);
    case TPageKind::kHostBlackList:
      return OpenHostBlackList(drivers);
    case TPageKind::kIpBlackList:
      return OpenIpBlackList(drivers);
    case TPageKind::kAddressWhiteList:
      return OpenAddrWhiteList(drivers);
    case TPageKind::kHostWhiteList:
      return OpenHostWhiteList(drivers);
    case TPageKind::kIpWhiteList:
      return OpenIpWhiteList(drivers);
    default:
      return nullptr;
  }
}

}  // namespace

TMadePage MakeAccessPage(const shell::TConfigNode& node, TPageContext& context, QWidget* parent) {
  // Pattern files are reachable only when the context is not remote, and only inside the context's
  // server folder.
  const TPatternFileAccess files{!context.Remote(), context.server_folder};
  switch (node.Page()) {
    case TPageKind::kAddressRules:
      return TMadePage(new TAddressRulesPage(files, parent), OpenAddressRules(context.drivers));
    case TPageKind::kIpHostRules:
      return TMadePage(new TIpHostRulesPage(files, parent), OpenIpHostRules(context.drivers));
    case TPageKind::kAddressBlackList:
    case TPageKind::kHostBlackList:
    case TPageKind::kIpBlackList:
    case TPageKind::kAddressWhiteList:
    case TPageKind::kHostWhiteList:
    case TPageKind::kIpWhiteList:
      // The same page class serves all six lists; only the set passed with it differs.
      return TMadePage(new TPatternListPage(files, parent),
                       OpenListSet(node.Page(), context.drivers));
    default:
      // A kind that is neither a list nor a rule set gives no page.
      return {};
  }
}

}  // namespace quillon::pages

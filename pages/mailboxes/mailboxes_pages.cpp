#include "pages/mailboxes/mailboxes_pages.h"

#include "model/registry_sets.h"
#include "pages/mailboxes/domains_page.h"

namespace quillon::pages {

TMadePage MakeMailboxesPage(const shell::TConfigNode& node, TPageContext& context,
                            QWidget* parent) {
  switch (node.Page()) {
    case shell::TPageKind::kDomains:
      return TMadePage(new TDomainsPage(context.drivers, parent), OpenDomains(context.drivers));
    default:
      return {};
  }
}

}  // namespace quillon::pages

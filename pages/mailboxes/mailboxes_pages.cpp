/*
 * Makes the page for a configuration node: the domains node gets a domains page bound to the
 * opened domain set, and a users node gets a users page bound to the domain found by its name. Any
 * other node kind, a domain set that cannot be opened, or a name that is not found yields an empty
 * page.
 */
#include "pages/mailboxes/mailboxes_pages.h"

#include "model/registry_sets.h"
#include "pages/mailboxes/domains_page.h"
#include "pages/mailboxes/users_page.h"

namespace quillon::pages {

TMadePage MakeMailboxesPage(const shell::TConfigNode& node, TPageContext& context,
                            QWidget* parent) {
  switch (node.Page()) {
    case shell::TPageKind::kDomains:
      return TMadePage(new TDomainsPage(context.drivers, parent), OpenDomains(context.drivers));
    case shell::TPageKind::kUsers: {
      TRefHolder<TDomains> domains(OpenDomains(context.drivers));
      if (!domains) return {};
      TDomain* domain = nullptr;
      {
        TReadOperation read(*domains);
        domain = domains->Find(node.DomainName());
      }
      // An unknown domain name makes no page.
      if (domain == nullptr) return {};
      return TMadePage(new TUsersPage(context.drivers, parent), domain);
    }
    default:
      return {};
  }
}

}  // namespace quillon::pages

/*
 * Builds the administration page for a config tree node: the audit search gets the drivers, the
 * anti-virus page gets options opened from them plus the server folder, and any other node gets an
 * empty TMadePage.
 */
#include "pages/admin/admin_pages.h"

#include "model/registry_sets.h"
#include "pages/admin/antivirus_page.h"
#include "pages/admin/audit_search_page.h"

namespace quillon::pages {

TMadePage MakeAdminPage(const shell::TConfigNode& node, TPageContext& context, QWidget* parent) {
  switch (node.Page()) {
    case shell::TPageKind::kMessageAuditSearch:
      return TMadePage(new TAuditSearchPage(context.drivers, parent));
    case shell::TPageKind::kAntivirus:
      return TMadePage(new TAntivirusPage(TRefHolder<TOptions>(OpenOptions(context.drivers)),
                                          context.server_folder, parent));
    default:
      return {};
  }
}

}  // namespace quillon::pages

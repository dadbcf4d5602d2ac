#include "pages/admin/admin_pages.h"

#include "pages/admin/audit_search_page.h"

namespace quillon::pages {

TMadePage MakeAdminPage(const shell::TConfigNode& node, TPageContext& context, QWidget* parent) {
  switch (node.Page()) {
    case shell::TPageKind::kMessageAuditSearch:
      return TMadePage(new TAuditSearchPage(context.drivers, parent));
    default:
      return {};
  }
}

}  // namespace quillon::pages

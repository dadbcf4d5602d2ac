/*
 * Builds the groups page or the global administrators page for a node, each paired with its set
 * opened through the context's drivers; any other node gives an empty TMadePage with no frame and
 * no object.
 */
#include "pages/directory/directory_pages.h"

#include "model/registry_sets.h"
#include "pages/directory/admins_page.h"
#include "pages/directory/groups_page.h"

namespace quillon::pages {

TMadePage MakeDirectoryPage(const shell::TConfigNode& node, TPageContext& context,
                            QWidget* parent) {
  switch (node.Page()) {
    case shell::TPageKind::kGroups:
      return TMadePage(new TGroupsPage(parent), OpenGroups(context.drivers));
    case shell::TPageKind::kGlobalAdmins:
      return TMadePage(new TGlobalAdminsPage(parent), OpenGlobalAdmins(context.drivers));
    default:
      return {};
  }
}

}  // namespace quillon::pages

/*
 * Maps a configuration node's page kind to a new page paired with the set it edits, opened through
 * the context's drivers; any other kind gets an empty TMadePage.
 */
#include "pages/jobs/jobs_pages.h"

#include "model/registry_sets.h"
#include "pages/jobs/etrn_atrn_page.h"
#include "pages/jobs/remote_pop_page.h"
#include "pages/jobs/schedules_page.h"

namespace quillon::pages {

TMadePage MakeJobsPage(const shell::TConfigNode& node, TPageContext& context, QWidget* parent) {
  switch (node.Page()) {
    case shell::TPageKind::kSchedules:
      return TMadePage(new TSchedulesPage(parent), OpenSchedules(context.drivers));
    case shell::TPageKind::kEtrnAtrn:
      return TMadePage(new TEtrnAtrnPage(context, parent), OpenEtrnAtrns(context.drivers));
    case shell::TPageKind::kRemotePop:
      return TMadePage(new TRemotePopPage(context, parent), OpenRemotePops(context.drivers));
    default:
      return {};
  }
}

}  // namespace quillon::pages

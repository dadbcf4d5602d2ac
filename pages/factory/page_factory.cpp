#include "pages/factory/page_factory.h"

// One include per area (its header declares the area's maker); keep a line between the entries.
// groups and global administrators
#include "pages/directory/directory_pages.h"

// general options
#include "pages/general_options/general_options.h"

// service options
#include "pages/service_options/service_options_pages.h"

// domains and users
#include "pages/folders/user_folders.h"
#include "pages/mailboxes/mailboxes_pages.h"
#include "pages/mailboxes/users_page.h"

// access lists and rules
#include "pages/access/access_pages.h"

// jobs
#include "pages/jobs/jobs_pages.h"

// audit and anti-virus
#include "pages/admin/admin_pages.h"

namespace quillon::pages {

namespace {

TMadePage NoArea(const shell::TConfigNode&, TPageContext&, QWidget*) {
  return {};
}

// One maker per area; keep a line between the entries.
constexpr TAreaPageMaker kAreas[] = {
    NoArea,
    // groups and global administrators
    MakeDirectoryPage,

    // general options
    MakeGeneralOptionsPage,

    // service options
    MakeServiceOptionsPage,

    // domains and users
    MakeMailboxesPage,

    // access lists and rules
    MakeAccessPage,

    // jobs
    MakeJobsPage,

    // audit and anti-virus
    MakeAdminPage,

};

}  // namespace

TMadePage MakeNodePage(const shell::TConfigNode& node, TPageContext& context, QWidget* parent) {
  // The users page opens a user's folders in the folders window.
  static const bool folders_window = (SetFoldersOpener(ShowUserFolders), true);
  (void)folders_window;
  for (TAreaPageMaker make : kAreas) {
    TMadePage made = make(node, context, parent);
    if (made.frame != nullptr) return made;
  }
  return {};
}

}  // namespace quillon::pages

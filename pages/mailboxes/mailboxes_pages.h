#pragma once
// The pages of domains and users: the "Domains" node's page and each domain's users page.

#include "pages/context/page_context.h"

namespace quillon::pages {

TMadePage MakeMailboxesPage(const shell::TConfigNode& node, TPageContext& context, QWidget* parent);

}  // namespace quillon::pages

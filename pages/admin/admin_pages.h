#pragma once
// The pages of the administration tools: the message audit search and the anti-virus page.

#include "pages/context/page_context.h"

namespace quillon::pages {

TMadePage MakeAdminPage(const shell::TConfigNode& node, TPageContext& context, QWidget* parent);

}  // namespace quillon::pages

#pragma once
// The pages of the DNS and relay, log, archive and rule level options.

#include "pages/context/page_context.h"

namespace quillon::pages {

// The page of a node of these kinds; nothing for the others.
TMadePage MakeServiceOptionsPage(const shell::TConfigNode& node, TPageContext& context,
                                 QWidget* parent);

}  // namespace quillon::pages

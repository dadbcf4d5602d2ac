#pragma once
// The page of a node of the configuration tree: the first area that knows the node's page makes
// it. Nodes no area knows (the description pages, and pages not built yet) get nothing, and the
// window shows its own page for them.

#include "pages/context/page_context.h"

namespace quillon::pages {

TMadePage MakeNodePage(const shell::TConfigNode& node, TPageContext& context, QWidget* parent);

}  // namespace quillon::pages

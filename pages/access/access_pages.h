#pragma once
// The pages of the access lists and rules: the six black and white lists and the two rule sets.

#include "pages/context/page_context.h"

namespace quillon::pages {

TMadePage MakeAccessPage(const shell::TConfigNode& node, TPageContext& context, QWidget* parent);

}  // namespace quillon::pages

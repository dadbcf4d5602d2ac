#pragma once
// The pages of groups and global administrators.

#include "pages/context/page_context.h"

namespace quillon::pages {

TMadePage MakeDirectoryPage(const shell::TConfigNode& node, TPageContext& context, QWidget* parent);

}  // namespace quillon::pages

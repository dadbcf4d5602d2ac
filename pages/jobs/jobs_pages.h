#pragma once
// The pages of schedules and collection jobs: "Misc > Schedules", "Misc > ETRN/ATRN" and
// "Misc > Remote POP".

#include "pages/context/page_context.h"

namespace quillon::pages {

// The page of one of those nodes with the set it edits; nothing for any other node.
TMadePage MakeJobsPage(const shell::TConfigNode& node, TPageContext& context, QWidget* parent);

}  // namespace quillon::pages

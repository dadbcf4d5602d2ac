#pragma once
// The general option pages of the console: common settings, protocols, security with the signed
// receipts, and networking.

#include "pages/context/page_context.h"

namespace quillon::pages {

// The page of a general options node, or nothing for other nodes. The pages read and write the
// server's option set themselves and edit no object.
TMadePage MakeGeneralOptionsPage(const shell::TConfigNode& node, TPageContext& context,
                                 QWidget* parent);

}  // namespace quillon::pages

/*
 * Stops server-only commands in exclusive mode, telling the administrator why through the
 * confirmation service.
 */
#include "pages/context/page_context.h"

#include "editing/frames/confirmation.h"

namespace quillon::pages {

bool RefuseInExclusiveMode(const TPageContext& context) {
  if (!context.Exclusive()) return false;
  Confirmations().Inform(kNotInExclusiveMode);
  return true;
}

}  // namespace quillon::pages

/*
 * Gives every hash algorithm a one-shot Apply built on its incremental operations.
 */
#include "ackseal/gostcrypto/hash_primitive.h"

namespace quillon::ackseal {

bool THashPrimitive::Apply(DerData data, ByteBuffer& result) {
  // Short-circuits: outside hash mode, or after any failed step, the remaining steps are skipped.
  return Mode() == kModeHash && HashInit() && HashUpdate(data) && HashFinal(result);
}

}  // namespace quillon::ackseal

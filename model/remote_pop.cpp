/*
 * Stores a connection type in flag bits 10 and 11, keeping every other bit.
 */
#include "model/remote_pop.h"

namespace quillon {

void TRemotePop::SetConnection(int type) {
  uint32_t flags = static_cast<uint32_t>(Flags()) & ~(3u << 10);
  flags |= (static_cast<uint32_t>(type) & 3u) << 10;
  SetFlags(static_cast<int32_t>(flags));
}

}  // namespace quillon

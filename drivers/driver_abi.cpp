/*
 * Binds each driver export by name into TDriverOps and reports the first one missing; both expand
 * the same operation list, so names and export order always match.
 */
#include "drivers/driver_abi.h"

#include "platform/dynamic_library.h"

namespace quillon {

TDriverOps BindDriverExports(const platform::DynamicLibrary& library) {
  TDriverOps ops;
#define QUILLON_BIND_EXPORT(name, result, params, args) \
  ops.name = library.Function<T##name##Fn>(#name);
  QUILLON_DRIVER_OPERATIONS(QUILLON_BIND_EXPORT)
#undef QUILLON_BIND_EXPORT
  return ops;
}

const char* FirstMissingOperation(const TDriverOps& ops) {
// Checked in export order, so the name returned is the earliest one missing.
#define QUILLON_CHECK_BOUND(name, result, params, args) \
  if (ops.name == nullptr) return #name;
  QUILLON_DRIVER_OPERATIONS(QUILLON_CHECK_BOUND)
#undef QUILLON_CHECK_BOUND
  return nullptr;
}

}  // namespace quillon

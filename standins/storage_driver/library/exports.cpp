// The exports of the driver library: the 32 operations by their exact names, with C linkage.
// Everything else in the library stays hidden.
#include "drivers/driver_exports.h"
#include "standins/storage_driver/driver_ops.h"

namespace {

const quillon::TDriverOps& Ops() {
  return quillon::sqldrv::DriverOperations();
}

}  // namespace

#define QUILLON_FORWARD_EXPORT(name, result, params, args) \
  result name params {                                     \
    return Ops().name args;                                \
  }
QUILLON_DRIVER_OPERATIONS(QUILLON_FORWARD_EXPORT)
#undef QUILLON_FORWARD_EXPORT

QUILLON_CHECK_DRIVER_EXPORTS()

#pragma once
// The driver's 32 operations as one process-wide driver behind a lock. Every operation catches
// what its work raises, reports it through the log hook and gives its failure result, so nothing
// is thrown to the caller. The shared library exports exactly these; the table serves programs
// that link the driver directly.

#include "drivers/driver_abi.h"

namespace quillon::sqldrv {

// The operations in export order, bound to the process-wide driver.
const TDriverOps& DriverOperations();

}  // namespace quillon::sqldrv

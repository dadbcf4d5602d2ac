#pragma once
// The built-in driver "InternalDrv": the 32 driver operations over the option sections and keys
// of the server's option file, the global administrators and the log files (data-set types 15,
// 16, 26 and 27). Its handles are pointers to its own objects; every operation checks that a
// handle is one it handed out and not yet freed, so a bad handle gives the neutral result.

#include "drivers/driver_abi.h"

namespace quillon {

// The operations, every one of them set. Initialize keeps the driver log hook and returns -1;
// Finalize frees every handle still live, drops the hook and returns -1.
const TDriverOps& BuiltinDriverOps();

}  // namespace quillon

#pragma once
// The exchanges that set up the remote drivers once the control connection is logged on: the
// driver list (81), which adds one remote holder per server driver to the registry, and the
// driver assignment (82), which assigns those holders to the data-set types. Each reports its
// failure through the error hook with one of the protocol's texts and returns false:
//   "Data sending error", "Waiting for data failed", "Packet IDs mismatch",
//   "Invalid data format", "Error getting driver list" / "Error getting driver assignment",
//   "Unexpected responce code (driver list)" / "Unexpected responce code (driver assignment)",
//   "Can't add driver '<name>'. GUID already exists".
// After a failure the caller disconnects and frees the registry. When a list fails on one of its
// elements, the rest of the list is still read, so that the connection stays in step.

#include "drivers/control_channel.h"
#include "drivers/driver_registry.h"

namespace quillon {

// Adds a loaded TProxyDrvHolder (remote id, name, GUID, the channel) to `drivers` for every
// element of the server's driver list. The holders use `channel` for their requests, so it must
// outlive them. The registry is not cleared first.
bool FetchDriverList(TDrivers& drivers, TControlChannel& channel);

// Clears the assignment of types 1 to 32, then assigns to every listed type the holder with the
// listed GUID (the holder with the default driver GUID when none has it); when the list has
// ended, every type still without a holder gets the holder with the default driver GUID (or
// stays without one when there is no such holder). Types outside 1 to 32 are ignored; a type
// listed twice keeps the last assignment.
bool FetchDriverAssignment(TDrivers& drivers, TControlChannel& channel);

}  // namespace quillon

#pragma once
// The tester's configuration read from a server through the driver registry: the six black and
// white lists, both rule sets and the rule options of the section "Common", and the look-up of
// local users over the domains and their users.

#include <string>
#include <vector>

#include "drivers/driver_registry.h"
#include "rules/tester.h"

namespace quillon::rules {

// Each set in its own order, read under its read lock. A set that cannot be opened is named in
// problems and tested as empty.
TRulesConfig ReadRulesConfig(TDrivers& drivers, std::vector<std::string>& problems);

// Local part and domain compared without regard to case; with no domain, the first domain in the
// set's order that has a user of that name.
LocalUserLookup LocalUsersOf(TDrivers& drivers);

}  // namespace quillon::rules

// Another folder reaching into the private headers of drivers/, from the source root and by a
// relative path.
#include "../drivers/internal/lock_table.h"
#include "drivers/holder.h"
#include "drivers/internal/lock_table.h"

// The folder's own files may include its private headers, by either name.
#include "drivers/internal/lock_table.h"
#include "lock_table.h"

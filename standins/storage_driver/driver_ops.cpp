#include "standins/storage_driver/driver_ops.h"

#include <exception>
#include <mutex>
#include <string>

#include "sql_driver.h"

namespace quillon::sqldrv {

namespace {

std::recursive_mutex& Lock() {
  static std::recursive_mutex lock;
  return lock;
}

SqlDriver& Driver() {
  static SqlDriver driver;
  return driver;
}

// Runs one operation under the lock; what it raises becomes the operation's neutral result,
// reported. The neutral result alone would pass for "none" (no more records, no records), so the
// report is what tells a caller that the store could not be read.
template <typename Result, typename Work>
Result Guarded(int export_index, Work work) {
  std::lock_guard<std::recursive_mutex> hold(Lock());
  const char* operation = kDriverExportNames[export_index];
  try {
    return work(Driver());
  } catch (const SqliteError& e) {
    Driver().Log(std::string(operation) + " failed: the database could not be used: " + e.what());
  } catch (const std::exception& e) {
    Driver().Log(std::string("Unexpected exception in '") + operation + "': " + e.what());
  } catch (...) {
    Driver().Log(std::string("Unexpected exception in '") + operation + "'");
  }
  return NeutralResult<Result>(export_index);
}

#define QUILLON_GUARDED_OPERATION(name, result, params, args)                                  \
  result name params {                                                                         \
    return Guarded<result>(driver_export::k##name, [&](SqlDriver& d) { return d.name args; }); \
  }
QUILLON_DRIVER_OPERATIONS(QUILLON_GUARDED_OPERATION)
#undef QUILLON_GUARDED_OPERATION

}  // namespace

#define QUILLON_OPERATION_POINTER(name, result, params, args) name,
const TDriverOps& DriverOperations() {
  static const TDriverOps ops {
    QUILLON_DRIVER_OPERATIONS(QUILLON_OPERATION_POINTER)
  };
  return ops;
}
#undef QUILLON_OPERATION_POINTER

}  // namespace quillon::sqldrv

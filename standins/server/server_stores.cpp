/*
 * Gives the server's sessions what they share: a per-thread count of driver reports, the drivers
 * by a remote id that starts at 1 over the registry's 0-based list, administrator lookups in the
 * administrators' file, and a handler run after administrator writes. The handler is replaced and
 * copied under its own mutex and is always called after that mutex is released.
 */
#include "standins/server/server_stores.h"

#include <utility>

namespace quillon::server {

namespace {
// Kept per thread, so a report counts only against the operation running on that thread. Nothing
// here resets it, so a caller compares the value before and after an operation.
thread_local uint64_t driver_reports = 0;
}  // namespace

void NoteDriverReport() {
  // Counts the report only; what the driver reported is not kept.
  ++driver_reports;
}

uint64_t DriverReportsOnThisThread() {
  return driver_reports;
}

TServerStores::TServerStores(TDrivers& drivers, std::string admins_file)
    : drivers_(drivers), admins_file_(std::move(admins_file)) {}

TDrvHolder* TServerStores::DriverById(int32_t id) const {
  // Remote id 1 is Item(0) and id Count() is the last driver; 0, negative ids and ids past the
  // count give nullptr.
  if (id < 1 || id > drivers_.Count()) return nullptr;
  return drivers_.Item(id - 1);
}

AdminLookup TServerStores::FindAdmin(std::string_view name, TAdminCredentials& out,
                                     std::chrono::milliseconds wait) const {
  // The wait is passed on unchanged; the default of 10 seconds comes from the declaration.
  return server::FindAdmin(admins_file_, name, out, wait);
}

void TServerStores::SetAdminsWrittenHandler(std::function<void()> handler) {
  std::lock_guard lock(handler_lock_);
  admins_written_ = std::move(handler);
}

void TServerStores::NotifyAdminsWritten() {
  std::function<void()> handler;
  {
    std::lock_guard lock(handler_lock_);
    // A copy is taken so the handler runs with no lock held: a handler that calls
    // SetAdminsWrittenHandler does not deadlock, and a replacement made meanwhile does not destroy
    // the function while it runs.
    handler = admins_written_;
  }
  // An empty handler, as before any SetAdminsWrittenHandler call, is skipped.
  if (handler) handler();
}

}  // namespace quillon::server

#pragma once
// The stores a running server serves to its control sessions: the loaded drivers, the number by
// which the console names each of them, and the one lock under which driver operations run.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "drivers/driver_registry.h"
#include "standins/server/admin_file.h"

namespace quillon::server {

// What the drivers report through the server's log hook, counted for the thread they report on
// (a driver reports from within the operation it runs): an operation that gave a neutral result,
// such as no further record, while its driver reported something has failed rather than found
// nothing. The server's hook calls NoteDriverReport.
void NoteDriverReport();
uint64_t DriverReportsOnThisThread();

class TServerStores {
 public:
  // drivers: a filled registry (the built-in driver and the libraries), kept by reference.
  // admins_file: the global administrators' file used for logons.
  TServerStores(TDrivers& drivers, std::string admins_file);

  // Drivers are numbered 1, 2, ... in the order of the registry's list.
  int DriverCount() const { return drivers_.Count(); }
  TDrvHolder* DriverAt(int index) const { return drivers_.Item(index); }
  int32_t RemoteId(int index) const { return index + 1; }
  // The driver of a remote id, or nullptr.
  TDrvHolder* DriverById(int32_t id) const;
  // The driver assigned to a data-set type 1 to 32, or nullptr.
  TDrvHolder* DriverFor(int32_t type) const { return drivers_.DriverFor(type); }

  // Held around driver operations. Operations that begin a read or write may wait for another
  // session to end its own and run without it.
  std::unique_lock<std::mutex> Guard() { return std::unique_lock(lock_); }

  AdminLookup FindAdmin(std::string_view name, TAdminCredentials& out,
                        std::chrono::milliseconds wait = std::chrono::seconds(10)) const;
  const std::string& AdminsFile() const { return admins_file_; }

  // Called (on the session's thread, with no lock held) after a write operation on the global
  // administrators ended.
  void SetAdminsWrittenHandler(std::function<void()> handler);
  void NotifyAdminsWritten();

 private:
  TDrivers& drivers_;
  std::string admins_file_;
  std::mutex lock_;
  std::mutex handler_lock_;
  std::function<void()> admins_written_;
};

}  // namespace quillon::server

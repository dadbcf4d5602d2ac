#pragma once
// The registry of storage drivers: the one list of holders, the assignment of a driver to each
// data-set type 1 to 32, and in remote mode the control connection (entry 0). Filled by LoadLocal
// (direct mode) or ConnectRemote (local and remote mode) and emptied by Disconnect. Records and
// sets keep raw pointers to holders, so all of them must be released before Disconnect.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "drivers/drv_list.h"

namespace quillon::platform {
class IniFile;
}

namespace quillon {

// The control connection held by the registry in remote mode.
class TRegistryConnection {
 public:
  virtual ~TRegistryConnection() = default;
  // Stops the connection and waits for its thread.
  virtual void Stop() = 0;
};

class TDrivers : public TDrvList {
 public:
  TDrivers() = default;
  // Disconnects.
  ~TDrivers() override;

  // Direct mode: the built-in driver, then the libraries of the sections "Driver0", "Driver1" ...
  // of the option file, then the assignment of drivers to types. True when at least one driver is
  // available. Problems are reported through the error hook.
  bool LoadLocal(const std::string& option_file);
  // Local and remote mode: connect, log on and fetch the driver list and assignment. Not
  // available in this build: reports so through the error hook and returns false.
  virtual bool ConnectRemote(bool use_local_params, const std::string& host,
                             const std::string& password, const std::string& user, int port);
  // Stops and frees the control connection, then frees every holder and clears the assignment.
  void Disconnect();

  // The holder assigned to the data-set type; nil for types outside 1 to 32 and before a mode
  // was chosen.
  TDrvHolder* DriverFor(int32_t type) const;
  // Assigns a holder of this list (or nil) to a data-set type 1 to 32.
  void SetDriverFor(int32_t type, TDrvHolder* holder);

  TRegistryConnection* Connection() const { return connection_.get(); }
  void SetConnection(std::unique_ptr<TRegistryConnection> connection);

  // Frees every holder and clears the assignment (the connection stays).
  void Clear() override;

 private:
  // Assigns to every type the driver configured in the option file, else the default driver,
  // else the first holder.
  void AssignTypes(const platform::IniFile& options);

  std::unique_ptr<TRegistryConnection> connection_;
  std::array<TDrvHolder*, 33> assigned_{};
};

}  // namespace quillon

#pragma once
// A connection to a server's data for the length of one command: the driver registry filled in
// exclusive, local or remote mode, and everything the mode needs around it. All sets must be
// released before the session ends.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drivers/driver_registry.h"
#include "tools/tellwinctl/command_line.h"
#include "tools/tellwinctl/console.h"

namespace quillon::tellwinctl {

enum class TJobKind { kRemotePop, kEtrnAtrn };

class TSession {
 public:
  virtual ~TSession() = default;
  virtual TDrivers& Drivers() = 0;
  virtual bool Exclusive() const = 0;
  // True once the connection to a running server has ended; never in exclusive mode.
  virtual bool ConnectionLost() const { return false; }
  // Makes the running server run the jobs with these numbers now, or all jobs of the kind for
  // none. False with the error text.
  virtual bool RunJobs(TJobKind kind, const std::vector<uint32_t>& numbers, std::string& error) = 0;
};

// Exclusive mode: makes the server folder current (until the session ends), reads the server's
// options and loads its drivers from "Server.ini" in it. Raises TCommandError.
std::unique_ptr<TSession> OpenExclusiveSession(const std::string& folder, const TConsoleIo& io);

// Local or remote mode, over the control connection. Raises TCommandError or TUsageError.
std::unique_ptr<TSession> OpenControlSession(const TCommandLine& line, TConsoleIo& io);

// Makes a folder current and goes back to the one before at the end.
class TFolderSwitch {
 public:
  // Raises TCommandError when the folder can't be entered.
  explicit TFolderSwitch(const std::string& folder);
  ~TFolderSwitch();
  TFolderSwitch(const TFolderSwitch&) = delete;
  TFolderSwitch& operator=(const TFolderSwitch&) = delete;

 private:
  std::string previous_;
};

}  // namespace quillon::tellwinctl

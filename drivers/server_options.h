#pragma once
// The console's start-up reading of the server's option file "Server.ini" (before a connection
// mode is chosen): the server's folders and the driver configured for each data-set type.

#include <array>
#include <string>

#include "drivers/driver_abi.h"
#include "foundation/guid.h"

namespace quillon::platform {
class IniFile;
}

namespace quillon {

class TDrivers;

// Full paths with a trailing "/".
struct ServerFolders {
  std::string db;
  std::string log;
  std::string spool;
  std::string stream;
};

struct ServerOptions {
  ServerFolders folders;
  // The GUID of the driver configured for data-set type t at index t - 1: the built-in driver
  // for its own types, the default driver when the key is absent or no GUID.
  std::array<TGuid, kDataSetTypeCount> drivers{};
};

// Reads the keys "DBDir", "LogDir", "SpoolDir" and "StreamDir" of section "Common" (defaults
// ".\DB\", ".\Logs\", ".\Spool\" and ".\Stream\"; an empty value counts as absent) and the
// driver GUID keys of the same section. A backslash is a separator; relative folders are
// expanded against base_folder, itself taken against the current folder when relative.
ServerOptions ReadServerOptions(const platform::IniFile& ini, const std::string& base_folder);

// The start-up reading: reads BuiltinFilePath("Server.ini") (a missing file gives the
// defaults) against BuiltinBaseFolder(), creates the log, spool and stream folders when
// missing, and makes the stream folder that of temporary streams and the log folder that of the
// built-in driver's log-file set. A folder that cannot be created is reported through the error
// hook as "Can't create folder '" + path + "'".
ServerOptions LoadServerOptions();

// Exclusive mode on the server folder that is current: the start-up reading above, then the
// drivers of its "Server.ini" (TDrivers::LoadLocal). False, with the reason sent to the error
// hook, when the folder holds no "Server.ini" (the built-in driver would otherwise work on an
// empty configuration of its own) or when no driver loads.
bool OpenServerFolder(TDrivers& drivers);

}  // namespace quillon

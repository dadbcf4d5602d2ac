/*
 * Builds and owns the driver list. LoadLocal registers the built-in driver, then each library
 * named in consecutive option-file sections, and finally maps every data-set type to a holder. The
 * mapping is a 33-slot array indexed directly by type, whose slot 0 is never assigned. The control
 * connection is owned beside the list and is stopped before it is replaced or dropped. A driver
 * that fails to parse, load, initialize or be added is reported through the error hook and
 * skipped.
 */
#include "drivers/driver_registry.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <utility>

#include "drivers/builtin_driver.h"
#include "drivers/driver_guid.h"
#include "drivers/driver_hooks.h"
#include "platform/folders.h"
#include "platform/ini_file.h"

#include "driver_assignment_keys.h"

namespace quillon {

namespace {

// The built-in driver is registered under this name, which also appears in its error messages.
constexpr char kBuiltinDriverName[] = "InternalDrv";

std::string LoadMessage(const std::string& name) {
  return "Can't load driver '" + name + "'";
}

std::string InitializeMessage(const std::string& name) {
  return "Can't initialize driver '" + name + "'";
}

std::string DuplicateMessage(const std::string& name) {
  return "Can't add driver '" + name + "'. GUID already exists";
}

// A path as the server's files write it (".\Drivers\x.dll") in this system's form.
std::string LocalPathForm(std::string text) {
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

// The path made absolute against the folder when relative; an empty path stays empty.
std::string ExpandPath(const std::string& path, const std::filesystem::path& folder) {
  if (path.empty()) return path;
  std::filesystem::path expanded(path);
  if (expanded.is_relative()) expanded = folder / expanded;
  return expanded.lexically_normal().string();
}

std::filesystem::path CurrentFolder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  // When the current folder cannot be read, "." is used, so relative paths still resolve against
  // wherever the process runs.
  return error ? std::filesystem::path(".") : folder;
}

}  // namespace

TDrivers::~TDrivers() {
  // Going through Disconnect stops the connection before the holders are freed.
  Disconnect();
}

void TDrivers::Clear() {
  // The assignment is cleared before the holders are freed, so no slot is left pointing at a
  // destroyed holder.
  assigned_.fill(nullptr);
  TDrvList::Clear();
}

bool TDrivers::LoadLocal(const std::string& option_file) {
  // Loading always selects direct mode and drops any earlier list and assignment, so a second call
  // reloads from scratch.
  SetDirectMode(true);
  Clear();

  // The built-in driver takes its operations from the program rather than a library and is added
  // before any library. Without it no list is built.
  auto builtin = std::make_unique<TDrvHolder>(kBuiltinDriverName, kBuiltinDriverGuid);
  builtin->BindOperations(BuiltinDriverOps());
  // A result of 0 from Initialize means failure, here and in the loop below.
  if (builtin->Initialize(DriverLogHook(), nullptr) == 0) {
    ReportToErrorHook(InitializeMessage(kBuiltinDriverName));
    return false;
  }
  if (!Add(builtin)) {
    ReportToErrorHook(DuplicateMessage(kBuiltinDriverName));
    return false;
  }

  platform::IniFile options;
  try {
    options.Load(option_file);
  } catch (const std::exception& error) {
    // An unreadable option file counts as one without driver sections.
    ReportToErrorHook(error.what());
  }

  const std::filesystem::path program_folder(platform::ProgramFolder());
  const std::filesystem::path current_folder = CurrentFolder();
  // Sections are read as Driver0, Driver1 and so on until the first number without a section. With
  // Driver0, Driver1 and Driver3, Driver3 is never read.
  for (int n = 0;; ++n) {
    const std::string section = "Driver" + std::to_string(n);
    if (!options.SectionExists(section)) break;
    const std::string name = options.ReadString(section, "DrvName");
    const std::optional<TGuid> guid = ParseDriverGuid(options.ReadString(section, "GUID"));
    if (!guid) {
      // A GUID that is no hexadecimal text would give the driver an arbitrary identity.
      ReportToErrorHook("Invalid GUID of driver '" + name + "'");
      continue;
    }
    // A relative library path names a file beside the console's program; a server folder that
    // carries its own libraries (installed elsewhere, or moved) is tried next.
    const std::string drv_path = LocalPathForm(options.ReadString(section, "DrvFile"));
    std::string drv_file = ExpandPath(drv_path, program_folder);
    // Example: DrvFile ".\Drivers\x.dll" becomes "./Drivers/x.dll" and is tried under the program
    // folder, then under the current folder when no file is there. An absolute path gives the same
    // result under both.
    if (!drv_path.empty() && !std::filesystem::exists(drv_file))
      drv_file = ExpandPath(drv_path, current_folder);
    // The driver's own ini file resolves against the current folder only. When it is empty, nil is
    // passed to Initialize.
    const std::string ini_file =
        ExpandPath(LocalPathForm(options.ReadString(section, "IniFile")), current_folder);

    auto holder = std::make_unique<TDrvHolder>(name, *guid);
    // On a failed load or initialize, the unique_ptr frees the holder at the end of the iteration,
    // releasing any loaded library.
    if (!holder->Load(drv_file)) {
      ReportToErrorHook(LoadMessage(holder->DriverName()));
      continue;
    }
    if (holder->Initialize(DriverLogHook(), ini_file.empty() ? nullptr : ini_file.c_str()) == 0) {
      ReportToErrorHook(InitializeMessage(holder->DriverName()));
      continue;
    }
    if (!Add(holder)) {
      ReportToErrorHook(DuplicateMessage(holder->DriverName()));
      continue;
    }
  }

  // With an empty list no assignment is made, and every slot keeps the nil written by Clear.
  if (Count() == 0) return false;
  AssignTypes(options);
  return true;
}

void TDrivers::AssignTypes(const platform::IniFile& options) {
  // The default driver serves as fallback when it was loaded, else the first holder. LoadLocal
  // calls this only with a non-empty list.
  TDrvHolder* fallback = Find(kDefaultDriverGuid);
  if (fallback == nullptr) fallback = Item(0);
  for (int32_t type = 1; type <= kDataSetTypeCount; ++type) {
    const std::string_view key = DriverAssignmentKey(type);
    std::optional<TGuid> guid;
    // Types without an assignment key get the built-in driver. For the others, a missing key,
    // unparsable text or a GUID of no loaded driver falls back.
    if (key.empty()) {
      guid = kBuiltinDriverGuid;
    } else if (std::optional<std::string> text = options.Find(kDriverAssignmentSection, key)) {
      guid = ParseDriverGuid(*text);
    }
    TDrvHolder* holder = guid ? Find(*guid) : nullptr;
    assigned_[static_cast<size_t>(type)] = holder ? holder : fallback;
  }
}

bool TDrivers::ConnectRemote(bool, const std::string&, const std::string&, const std::string&,
                             int) {
  // Remote mode is selected and the earlier list dropped before the call fails, so afterwards
  // DriverFor gives nil for every type.
  SetDirectMode(false);
  Disconnect();
  ReportToErrorHook("Remote connections are not supported yet");
  return false;
}

void TDrivers::Disconnect() {
  // The connection is stopped, which waits for its thread, before it and then the holders are
  // freed.
  if (connection_) {
    connection_->Stop();
    connection_.reset();
  }
  Clear();
}

TDrvHolder* TDrivers::DriverFor(int32_t type) const {
  // Types index the array directly, so its 33 slots hold types 1 to 32 with slot 0 unused.
  if (type < 1 || type > kDataSetTypeCount) return nullptr;
  return assigned_[static_cast<size_t>(type)];
}

void TDrivers::SetDriverFor(int32_t type, TDrvHolder* holder) {
  if (type < 1 || type > kDataSetTypeCount) return;
  assigned_[static_cast<size_t>(type)] = holder;
}

void TDrivers::SetConnection(std::unique_ptr<TRegistryConnection> connection) {
  // The old connection is stopped before the move destroys it. Passing nil just stops and drops
  // the current one.
  if (connection_) connection_->Stop();
  connection_ = std::move(connection);
}

}  // namespace quillon

/*
 * Reads the server's option file into folder paths and per-type driver GUIDs, and prepares the
 * process for work on a server folder. ReadServerOptions only translates an INI store.
 * LoadServerOptions loads the file, calls ReadServerOptions, creates folders, and passes the
 * stream and log folders on. OpenServerFolder first checks the current folder for the file, then
 * loads the local drivers.
 */
#include "drivers/server_options.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string_view>

#include "drivers/builtin_settings.h"
#include "drivers/driver_guid.h"
#include "drivers/driver_hooks.h"
#include "drivers/driver_registry.h"
#include "foundation/tmp_file_stream.h"
#include "platform/folders.h"
#include "platform/ini_file.h"

#include "driver_assignment_keys.h"

namespace quillon {

namespace {

constexpr std::string_view kCommonSection = "Common";

struct FolderKey {
  std::string_view key;
  std::string_view default_value;
  std::string ServerFolders::*field;
};

// Each entry binds an INI key and its default to a ServerFolders member, so one loop fills all
// four.
constexpr FolderKey kFolderKeys[] = {
    {"DBDir", ".\\DB\\", &ServerFolders::db},
    {"LogDir", ".\\Logs\\", &ServerFolders::log},
    {"SpoolDir", ".\\Spool\\", &ServerFolders::spool},
    {"StreamDir", ".\\Stream\\", &ServerFolders::stream},
};

// An empty folder means the current one. If the current path cannot be read, the relative path is
// kept as it is.
std::filesystem::path AbsoluteFolder(const std::string& folder) {
  std::filesystem::path path(folder.empty() ? "." : folder);
  if (path.is_relative()) {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (!error) path = current / path;
  }
  return path;
}

// Backslashes become "/" before parsing. With base "/srv/q", the value ".\Logs\" becomes
// "/srv/q/./Logs/", which normalises to "/srv/q/Logs/". A trailing "/" is added when none is left.
std::string FullFolder(std::string value, const std::filesystem::path& base) {
  for (char& c : value) {
    if (c == '\\') c = '/';
  }
  std::filesystem::path path(value);
  if (path.is_relative()) path = base / path;
  std::string text = path.lexically_normal().string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

}  // namespace

ServerOptions ReadServerOptions(const platform::IniFile& ini, const std::string& base_folder) {
  ServerOptions options;
  const std::filesystem::path base = AbsoluteFolder(base_folder);
  for (const FolderKey& folder : kFolderKeys) {
    std::string value = ini.ReadString(kCommonSection, folder.key);
    if (value.empty()) value = folder.default_value;
    options.folders.*folder.field = FullFolder(std::move(value), base);
  }
  // Type t is stored at index t - 1.
  for (int32_t type = 1; type <= kDataSetTypeCount; ++type) {
    const std::string_view key = DriverAssignmentKey(type);
    std::optional<TGuid> guid;
    // A type without an assignment key gets the built-in driver, whatever the file says.
    if (key.empty()) {
      guid = kBuiltinDriverGuid;
    } else if (const std::optional<std::string> text = ini.Find(kDriverAssignmentSection, key)) {
      guid = ParseDriverGuid(*text);
    }
    options.drivers[static_cast<size_t>(type - 1)] = guid.value_or(kDefaultDriverGuid);
  }
  return options;
}

ServerOptions LoadServerOptions() {
  platform::IniFile ini;
  try {
    ini.Load(BuiltinFilePath(kServerIniFileName));
  } catch (const std::exception&) {
    ReportToErrorHook("Can't read file '" + BuiltinFilePath(kServerIniFileName) + "'");
  }
  ServerOptions options = ReadServerOptions(ini, BuiltinBaseFolder());
  for (const std::string* folder :
       {&options.folders.log, &options.folders.spool, &options.folders.stream}) {
    if (!platform::ForceFolders(*folder))
      ReportToErrorHook("Can't create folder '" + *folder + "'");
  }
  // Called even when a folder could not be created, so later code uses the configured paths either
  // way.
  SetStreamFolder(options.folders.stream);
  SetBuiltinLogFolder(options.folders.log);
  return options;
}

bool OpenServerFolder(TDrivers& drivers) {
  std::error_code error;
  // Looked up relative to the current folder, which is the folder being opened.
  if (!std::filesystem::is_regular_file(kServerIniFileName, error)) {
    const std::filesystem::path folder = std::filesystem::current_path(error);
    ReportToErrorHook("The folder " + folder.string() + " is not a server folder: it holds no " +
                      kServerIniFileName);
    return false;
  }
  // Its result is dropped: only its folder creation and its stream and log settings are wanted
  // here.
  LoadServerOptions();
  return drivers.LoadLocal(kServerIniFileName);
}

}  // namespace quillon

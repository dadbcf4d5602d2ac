/*
 * Chooses the folder the console works in and enters it. A folder named by the caller must already
 * exist; with none named, the program folder is used when it holds the server's ini file, else the
 * Quillon folder under the application data folder, which is created if needed. The result is the
 * current path after the change, or an empty string with the reason in `error`.
 */
#include "working_folder.h"

#include <filesystem>

#include "drivers/builtin_settings.h"
#include "platform/folders.h"

namespace quillon::shell {

std::string FixWorkingFolder(const std::string& chosen, const std::string& program_folder,
                             std::string& error) {
  namespace fs = std::filesystem;
  std::error_code status;
  std::string folder = chosen;
  if (folder.empty()) {
    folder = fs::is_regular_file(fs::path(program_folder) / kServerIniFileName, status)
                 ? program_folder
                 : platform::AppDataFolder() + "Quillon";
  }
  // Checks `chosen`, not `folder`, so only a named folder must already exist.
  if (!chosen.empty() && !fs::is_directory(chosen, status)) {
    // A folder named by hand is never made up: a mistyped name would become an empty server.
    error = "The folder " + chosen + " does not exist";
    return {};
  }
  if (!platform::ForceFolders(folder)) {
    error = "Can't create the folder " + folder;
    return {};
  }
  fs::current_path(folder, status);
  if (status) {
    error = "Can't enter the folder " + folder + ": " + status.message();
    return {};
  }
  // Returns the path the system reports, which can differ in form from the text it was given.
  return fs::current_path(status).string();
}

}  // namespace quillon::shell

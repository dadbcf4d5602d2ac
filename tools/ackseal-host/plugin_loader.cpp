/*
 * Finds and loads the signing plug-in and resolves its three entry points. Load builds a list of
 * candidate paths and tries each in turn, keeping the first that loads. The list holds only the
 * explicit path when one is given, else only the environment variable's path. Otherwise it holds
 * the library beside the program and, in builds that define it, a build-tree copy. Each failed
 * candidate adds a line to the error message.
 */
#include "tools/ackseal-host/plugin_loader.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "foundation/error.h"

namespace quillon::ackseal {

std::string ProgramFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink adds no terminating NUL, so n gives the length; on failure the current folder "./" is
  // used.
  if (n <= 0) return "./";
  const std::string program(path, static_cast<size_t>(n));
  // Keeps everything up to and including the last '/', e.g. "/opt/q/bin/ackseal-host" gives
  // "/opt/q/bin/".
  return program.substr(0, program.rfind('/') + 1);
}

std::unique_ptr<TLoadedPlugin> TLoadedPlugin::Load(const std::string& explicit_path) {
  std::vector<std::string> candidates;
  if (!explicit_path.empty()) {
    candidates.push_back(explicit_path);
  } else if (const char* path = std::getenv(kAcksealLibraryVariable); path && *path) {
    candidates.push_back(path);
  } else {
    candidates.push_back(ProgramFolder() + kAcksealLibraryName);
#ifdef QUILLON_ACKSEAL_PATH
    candidates.push_back(QUILLON_ACKSEAL_PATH);
#endif
  }
  auto plugin = std::unique_ptr<TLoadedPlugin>(new TLoadedPlugin);
  std::string reasons;
  for (const std::string& candidate : candidates) {
    // The existence check runs only when there is a fallback to try; a single candidate goes
    // straight to the loader, so its own error is the one reported.
    if (candidates.size() > 1 && access(candidate.c_str(), F_OK) != 0) {
      reasons += "\n  " + candidate + ": no such file";
      continue;
    }
    std::string error;
    plugin->library_ = platform::LoadDynamicLibrary(candidate, &error);
    if (plugin->library_) break;
    reasons += "\n  " + candidate + ": " + error;
  }
  if (!plugin->library_) throw Error(std::string("Cannot load ") + kAcksealLibraryName + reasons);
  plugin->init = plugin->library_->Function<InitFn>(kInitExport);
  plugin->sign = plugin->library_->Function<SignFn>(kSignExport);
  plugin->fin = plugin->library_->Function<FinFn>(kFinExport);
  for (const auto& [name, address] :
       {std::pair{kInitExport, reinterpret_cast<void*>(plugin->init)},
        std::pair{kSignExport, reinterpret_cast<void*>(plugin->sign)},
        std::pair{kFinExport, reinterpret_cast<void*>(plugin->fin)}}) {
    // Any missing export throws, so a returned plugin always has init, sign and fin set.
    if (address == nullptr) {
      throw Error(plugin->library_->Path() + " has no export \"" + name + "\"");
    }
  }
  return plugin;
}

}  // namespace quillon::ackseal

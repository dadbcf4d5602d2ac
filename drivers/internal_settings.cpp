/*
 * Holds the internal driver's process-wide settings: a base folder, an optional log folder and a
 * log hook. Both folders are kept under one mutex and are stored ending in '/'. The hook is
 * atomic, so InternalLog reads it without the mutex and drops text while no hook is set.
 */
#include "drivers/internal_settings.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace quillon {

namespace {

std::mutex settings_guard;
std::string base_folder = "./";
std::optional<std::string> log_folder;
std::atomic<TDrvLogHook> log_hook{nullptr};

// Example: "data" gives "data/", "data/" stays as it is, and an empty folder gives "./".
std::string WithSeparator(std::string folder) {
  if (folder.empty()) return "./";
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

void SetInternalBaseFolder(std::string folder) {
  std::lock_guard lock(settings_guard);
  base_folder = WithSeparator(std::move(folder));
}

std::string InternalBaseFolder() {
  std::lock_guard lock(settings_guard);
  return base_folder;
}

std::string InternalFilePath(std::string_view name) {
  return InternalBaseFolder() + std::string(name);
}

void SetInternalLogFolder(std::string folder) {
  std::lock_guard lock(settings_guard);
  log_folder = WithSeparator(std::move(folder));
}

std::string InternalLogFolder() {
  std::lock_guard lock(settings_guard);
  // Built on each call, so a later SetInternalBaseFolder also moves the default log folder.
  return log_folder ? *log_folder : base_folder + "Logs/";
}

void SetInternalLogHook(TDrvLogHook hook) {
  log_hook.store(hook);
}

void InternalLog(std::string_view text) {
  const TDrvLogHook hook = log_hook.load();
  if (!hook) return;
  const std::string line = "[InternalDrv] " + std::string(text);
  hook(line.c_str());
}

}  // namespace quillon

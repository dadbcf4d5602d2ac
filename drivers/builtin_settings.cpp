/*
 * Holds the driver's process-wide folders under one mutex and its log hook in an atomic, so that
 * BuiltinLog takes no lock.
 */
#include "drivers/builtin_settings.h"

#include <atomic>
#include <mutex>
#include <optional>

namespace quillon {

namespace {

std::mutex settings_guard;
std::string base_folder = "./";
std::optional<std::string> log_folder;
std::atomic<TDrvLogHook> log_hook{nullptr};

std::string WithSeparator(std::string folder) {
  if (folder.empty()) return "./";
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

void SetBuiltinBaseFolder(std::string folder) {
  std::lock_guard lock(settings_guard);
  base_folder = WithSeparator(std::move(folder));
}

std::string BuiltinBaseFolder() {
  std::lock_guard lock(settings_guard);
  return base_folder;
}

std::string BuiltinFilePath(std::string_view name) {
  return BuiltinBaseFolder() + std::string(name);
}

void SetBuiltinLogFolder(std::string folder) {
  std::lock_guard lock(settings_guard);
  log_folder = WithSeparator(std::move(folder));
}

std::string BuiltinLogFolder() {
  std::lock_guard lock(settings_guard);
  // Until a log folder is set it follows the base folder, so a later base change moves it too.
  return log_folder ? *log_folder : base_folder + "Logs/";
}

void SetBuiltinLogHook(TDrvLogHook hook) {
  log_hook.store(hook);
}

void BuiltinLog(std::string_view text) {
  // Loaded once, so a hook cleared concurrently cannot turn null between the test and the call.
  const TDrvLogHook hook = log_hook.load();
  if (!hook) return;
  const std::string line = "[InternalDrv] " + std::string(text);
  hook(line.c_str());
}

}  // namespace quillon

#include "ackseal/plugin/module/plugin_log.h"

namespace quillon::ackseal {

void TPluginLog::SetCallback(LogFn log_fn) {
  std::lock_guard lock(mutex_);
  log_fn_ = log_fn;
}

bool TPluginLog::Enabled() const {
  std::lock_guard lock(mutex_);
  return log_fn_ != nullptr;
}

void TPluginLog::Log(std::string_view place, std::string_view message) {
  Log(AcksealLogLine(place, message));
}

void TPluginLog::Log(const std::string& line) {
  std::lock_guard lock(mutex_);
  if (log_fn_ == nullptr) return;
  try {
    log_fn_(line.c_str());
  } catch (...) {
    // The host's logger failing must not change the result of the export.
  }
}

}  // namespace quillon::ackseal

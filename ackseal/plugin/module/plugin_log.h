#pragma once
// Where the plug-in's lines go: the host's LogFn, as "[Ackseal.dll] (place) message". The same
// object is the HTTP requester's sink, so lines from its worker thread reach the host too; a
// lock keeps the host from being entered by two threads at once.

#include <mutex>
#include <string>
#include <string_view>

#include "ackseal/http/http_log.h"
#include "ackseal/plugin/ackseal_api.h"

namespace quillon::ackseal {

class TPluginLog final : public IHttpLog {
 public:
  // Null: nothing is logged.
  void SetCallback(LogFn log_fn);
  bool Enabled() const;

  void Log(std::string_view place, std::string_view message);
  // A complete line; what the host callback throws is swallowed.
  void Log(const std::string& line) override;

 private:
  mutable std::mutex mutex_;
  LogFn log_fn_ = nullptr;
};

}  // namespace quillon::ackseal

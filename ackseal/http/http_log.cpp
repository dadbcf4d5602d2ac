#include "ackseal/http/http_log.h"

namespace quillon::ackseal {

std::string AcksealLogLine(std::string_view place, std::string_view message) {
  std::string line = "[Ackseal.dll] (";
  line += place;
  line += ") ";
  line += message;
  return line;
}

void LogTo(IHttpLog* log, std::string_view place, std::string_view message) {
  if (log == nullptr) return;
  try {
    log->Log(AcksealLogLine(place, message));
  } catch (...) {
    // A log that fails must not change the outcome of the exchange it reports on.
  }
}

}  // namespace quillon::ackseal

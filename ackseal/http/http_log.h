#pragma once
// Where the time-stamp transport reports: one text line per event, in the plug-in's form
// "[Ackseal.dll] (place) message". The plug-in connects the sink to its host's log callback.

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace quillon::ackseal {

class IHttpLog {
 public:
  virtual ~IHttpLog() = default;
  // Called from the worker thread of an exchange; must not throw.
  virtual void Log(const std::string& line) = 0;
};

// A sink over a function, e.g. one that hands the line to the host's log callback.
class TFunctionLog : public IHttpLog {
 public:
  explicit TFunctionLog(std::function<void(const std::string&)> write) : write_(std::move(write)) {}
  void Log(const std::string& line) override {
    if (write_) write_(line);
  }

 private:
  std::function<void(const std::string&)> write_;
};

// "[Ackseal.dll] (" + place + ") " + message.
std::string AcksealLogLine(std::string_view place, std::string_view message);

// Writes one line when log is not null; an exception from the sink is swallowed.
void LogTo(IHttpLog* log, std::string_view place, std::string_view message);

}  // namespace quillon::ackseal

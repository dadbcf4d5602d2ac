#pragma once
// Capture of the process-wide hooks of the driver layer for a test.

#include <string>
#include <vector>

#include "drivers/driver_hooks.h"

namespace quillon::testing {

// Collects what reaches the error hook and the driver log hook while it lives; the lists start
// empty with each capture.
class HookCapture {
 public:
  HookCapture() : hooks_(EmptiedErrorHook(), &OnDriverLog) {}

  static std::vector<std::string>& Errors() {
    static std::vector<std::string> lines;
    return lines;
  }
  static std::vector<std::string>& DriverLog() {
    static std::vector<std::string> lines;
    return lines;
  }

 private:
  // Empties both lists before the hooks go in.
  static TErrorHook EmptiedErrorHook() {
    Errors().clear();
    DriverLog().clear();
    return &OnError;
  }
  static void OnError(const char* text) { Errors().push_back(text); }
  static void OnDriverLog(const char* text) { DriverLog().push_back(text); }

  TScopedDriverHooks hooks_;
};

}  // namespace quillon::testing

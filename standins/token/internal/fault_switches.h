#pragma once
// Fault switches, call counters and busy times of the token library's exports, for tests and
// benchmarks: a switch makes some calls of one export return a chosen result without doing
// anything.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace quillon::token {

class FaultSwitches {
 public:
  // False when function has no switch.
  bool Set(const std::string& function, int32_t result, int32_t skip, int32_t count);
  // Counts the call; the result to return instead of doing the work, when the switch is on.
  std::optional<int32_t> Call(const std::string& function);
  int32_t Calls(const std::string& function) const;
  // Time spent in the export's work.
  void AddBusyTime(const std::string& function, int64_t nanoseconds);
  int64_t BusyNanoseconds(const std::string& function) const;
  void Reset();

 private:
  struct Fault {
    int32_t result = 0;
    int32_t skip = 0;
    int32_t count = 0;  // -1: every call
  };
  std::map<std::string, Fault> faults_;
  std::map<std::string, int32_t> calls_;
  std::map<std::string, int64_t> busy_;
};

}  // namespace quillon::token

/*
 * Keeps per-export fault switches, call counts and busy-time totals in three maps keyed by export
 * name, and Reset empties all three. Set arms a switch only for a name in the fixed list. Call
 * counts every call; while skips remain it lets the call through, and then it returns the chosen
 * result for the next count calls.
 */
#include "fault_switches.h"

#include <algorithm>
#include <iterator>

namespace quillon::token {

namespace {

constexpr const char* kSwitchable[] = {"C1EnumDevices",       "C1OpenDevice", "C1QuerySerialNumber",
                                       "C1RecoverPublicKey",  "C1LogOn",      "C1LogOff",
                                       "C1ProvideStorageKey", "C1SignHash"};

}  // namespace

bool FaultSwitches::Set(const std::string& function, int32_t result, int32_t skip, int32_t count) {
  if (std::find(std::begin(kSwitchable), std::end(kSwitchable), function) ==
      std::end(kSwitchable)) {
    return false;
  }
  // A negative skip becomes 0. Setting a name again replaces its switch with a fresh skip and
  // count.
  faults_[function] = Fault{result, std::max(skip, 0), count};
  return true;
}

std::optional<int32_t> FaultSwitches::Call(const std::string& function) {
  ++calls_[function];
  const auto found = faults_.find(function);
  if (found == faults_.end()) return std::nullopt;
  Fault& fault = found->second;
  if (fault.skip > 0) {
    --fault.skip;
    return std::nullopt;
  }
  // A positive count that reaches zero leaves the switch in the map but it no longer fires. A
  // count of -1 is never decremented, so skip 1 with count -1 lets the first call through and
  // faults every later one.
  if (fault.count == 0) return std::nullopt;
  if (fault.count > 0) --fault.count;
  return fault.result;
}

int32_t FaultSwitches::Calls(const std::string& function) const {
  const auto found = calls_.find(function);
  return found == calls_.end() ? 0 : found->second;
}

void FaultSwitches::AddBusyTime(const std::string& function, int64_t nanoseconds) {
  busy_[function] += nanoseconds;
}

int64_t FaultSwitches::BusyNanoseconds(const std::string& function) const {
  const auto found = busy_.find(function);
  return found == busy_.end() ? 0 : found->second;
}

void FaultSwitches::Reset() {
  faults_.clear();
  calls_.clear();
  busy_.clear();
}

}  // namespace quillon::token

#pragma once
// Faults the server can be told to make, so that the console's handling of a broken or hostile
// server can be tested against a real one. Each applies to the replies of one request code, or
// of every request when no code is given:
//   drop[:CODE]      send half of the first reply packet, then close the connection
//   wrong-id[:CODE]  reply under the request's id plus one
//   oversize[:CODE]  announce a payload of 32001 bytes in the first reply packet (and send them)
//   delay=MS[:CODE]  wait MS milliseconds before replying
//   forge-proof      answer a correct logon with a wrong server proof

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::server {

enum class FaultKind { kDrop, kWrongId, kOversize, kDelay, kForgeProof };

struct TFault {
  FaultKind kind = FaultKind::kDrop;
  // The request code whose replies it changes; nothing for every request.
  std::optional<int32_t> code;
  // Milliseconds for kDelay.
  int64_t value = 0;
};

class TFaultPlan {
 public:
  // One fault in the forms above; false with a reason when it is not one.
  bool Add(std::string_view spec, std::string& error);
  // Faults separated by commas (as in the environment variable QUILLONM_FAULTS).
  bool AddList(std::string_view specs, std::string& error);

  // The fault of that kind for replies to a request code, or nullptr.
  const TFault* Find(FaultKind kind, int32_t request_code) const;
  bool ForgeProof() const;
  bool Empty() const { return faults_.empty(); }
  // The faults in the forms above, for the log.
  std::string Describe() const;

 private:
  std::vector<TFault> faults_;
};

}  // namespace quillon::server

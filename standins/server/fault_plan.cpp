/*
 * Parses fault specifications of the form kind[=value][:code] into a list and looks them up by
 * kind and request code. Add splits a spec at its first colon and then at its first equals sign,
 * and matches what is left against the kKinds table. AddList feeds comma-separated pieces to Add.
 * Describe uses the same table to print the list back in spec form.
 */
#include "fault_plan.h"

#include <charconv>

namespace quillon::server {

namespace {

struct KindName {
  FaultKind kind;
  std::string_view name;
};

// Add and Describe both search this table, so a kind left out of it can be neither parsed nor
// printed.
constexpr KindName kKinds[] = {
    {FaultKind::kDrop, "drop"},
    {FaultKind::kWrongId, "wrong-id"},
    {FaultKind::kOversize, "oversize"},
    {FaultKind::kDelay, "delay"},
    {FaultKind::kForgeProof, "forge-proof"},
};

// Only text that parses whole counts: "12" gives 12, while "", "12x", "+5" and a value outside T's
// range give false.
template <typename T>
bool ParseNumber(std::string_view text, T& out) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

bool TFaultPlan::Add(std::string_view spec, std::string& error) {
  // The reason is set before any check, so every early false return carries it; it is cleared only
  // on success.
  error = "Invalid fault '" + std::string(spec) + "'";
  TFault fault;
  std::string_view rest = spec;
  // "delay=250:7" gives code 7 and leaves "delay=250" to parse; an empty or non-numeric code
  // fails.
  const size_t colon = rest.find(':');
  if (colon != std::string_view::npos) {
    int32_t code = 0;
    if (!ParseNumber(rest.substr(colon + 1), code)) return false;
    fault.code = code;
    rest = rest.substr(0, colon);
  }
  std::string_view value;
  const size_t equals = rest.find('=');
  if (equals != std::string_view::npos) {
    value = rest.substr(equals + 1);
    rest = rest.substr(0, equals);
  }
  bool known = false;
  for (const KindName& kind : kKinds) {
    if (kind.name == rest) {
      fault.kind = kind.kind;
      known = true;
    }
  }
  if (!known) return false;
  // Only delay takes a value, 0 to 3600000 ms. "delay" and "delay=" fail because empty text does
  // not parse, and '=' on any other kind fails.
  if (fault.kind == FaultKind::kDelay) {
    if (!ParseNumber(value, fault.value) || fault.value < 0 || fault.value > 3'600'000)
      return false;
  } else if (equals != std::string_view::npos) {
    return false;
  }
  // ForgeProof looks the fault up with code 0, so only a code-less forge-proof fault is accepted.
  if (fault.kind == FaultKind::kForgeProof && fault.code) return false;
  // Duplicates are kept; Find returns the first match, so the earlier fault wins.
  faults_.push_back(fault);
  error.clear();
  return true;
}

bool TFaultPlan::AddList(std::string_view specs, std::string& error) {
  while (!specs.empty()) {
    const size_t comma = specs.find(',');
    const std::string_view spec = specs.substr(0, comma);
    // Empty pieces, as in "drop,,delay=5", are skipped. The first bad piece stops the list, and
    // the faults before it stay added.
    if (!spec.empty() && !Add(spec, error)) return false;
    if (comma == std::string_view::npos) break;
    specs.remove_prefix(comma + 1);
  }
  return true;
}

const TFault* TFaultPlan::Find(FaultKind kind, int32_t request_code) const {
  for (const TFault& fault : faults_) {
    // A fault without a code matches every request code.
    if (fault.kind == kind && (!fault.code || *fault.code == request_code)) return &fault;
  }
  return nullptr;
}

bool TFaultPlan::ForgeProof() const {
  return Find(FaultKind::kForgeProof, 0) != nullptr;
}

std::string TFaultPlan::Describe() const {
  std::string text;
  for (const TFault& fault : faults_) {
    if (!text.empty()) text += ",";
    for (const KindName& kind : kKinds) {
      if (kind.kind == fault.kind) text += kind.name;
    }
    if (fault.kind == FaultKind::kDelay) text += "=" + std::to_string(fault.value);
    if (fault.code) text += ":" + std::to_string(*fault.code);
  }
  return text;
}

}  // namespace quillon::server

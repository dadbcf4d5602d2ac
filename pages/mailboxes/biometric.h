#pragma once
// Fingerprint enrolment through the outside biometric library, loaded by its name when it is
// needed: the capture function is asked for the record's size, then for the record.

#include <optional>
#include <string>

namespace quillon::pages {

inline constexpr char kBiometricLibrary[] = "DKBioAPI.so";
inline constexpr char kBiometricLoadError[] = "Biometric libriary initialization error";

struct TBiometricCapture {
  // The library could be loaded and has the capture function.
  bool loaded = false;
  // The captured record when the capture succeeded.
  std::optional<std::string> record;
};

// library: a path, or a bare name looked for beside the program first and then where the
// system looks for libraries.
TBiometricCapture CaptureBiometric(const std::string& library);

}  // namespace quillon::pages

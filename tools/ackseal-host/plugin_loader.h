#pragma once
// "Ackseal.so" loaded the way the mail server loads it: by path, with Init, Sign and Fin
// resolved by their exact names. Where it is looked for, in order: the path given (--library),
// the path in QUILLON_ACKSEAL, "Ackseal.so" beside this program, and the build's own copy.

#include <memory>
#include <string>

#include "ackseal/plugin/ackseal_api.h"
#include "platform/dynamic_library.h"

namespace quillon::ackseal {

inline constexpr char kAcksealLibraryVariable[] = "QUILLON_ACKSEAL";

class TLoadedPlugin {
 public:
  // Throws quillon::Error with the paths tried, or the missing export's name.
  static std::unique_ptr<TLoadedPlugin> Load(const std::string& explicit_path);

  const std::string& Path() const { return library_->Path(); }
  InitFn init = nullptr;
  SignFn sign = nullptr;
  FinFn fin = nullptr;

 private:
  std::unique_ptr<platform::DynamicLibrary> library_;
};

// The folder of the running program, with a trailing "/".
std::string ProgramFolder();

}  // namespace quillon::ackseal

/*
 * Builds the search list for the curve and hash library and owns the one process-wide LazyLibrary
 * that loads from it.
 */
#include "ackseal/gostcrypto/lib4145_library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace quillon::ackseal {

namespace {

std::vector<std::string> Candidates() {
  // A non-empty override becomes the only candidate; an empty value counts as unset.
  if (const char* path = std::getenv("QUILLON_LIB4145"); path != nullptr && *path != '\0') {
    return {path};
  }
  std::vector<std::string> candidates;
  Dl_info info{};
  // dladdr on a function of this module gives the path of the file that holds it, so
  // /opt/q/plugin.so yields the candidate /opt/q/lib4145.so, tried before the plain name.
  if (dladdr(reinterpret_cast<void*>(&Lib4145), &info) != 0 && info.dli_fname != nullptr) {
    const std::string module = info.dli_fname;
    const size_t slash = module.rfind('/');
    if (slash != std::string::npos)
      candidates.push_back(module.substr(0, slash + 1) + kLib4145Name);
  }
  candidates.push_back(kLib4145Name);
  return candidates;
}

}  // namespace

LazyLibrary& Lib4145() {
  // Never destroyed: the library stays loaded until the process ends.
  static LazyLibrary* library = new LazyLibrary(kLib4145Name, Candidates());
  return *library;
}

}  // namespace quillon::ackseal

#pragma once
// The curve and hash library "lib4145.so" (the system's "lib4145.dll"), loaded on the first call
// of any of its functions. Where it is looked for, in order:
//   - the path in the environment variable QUILLON_LIB4145, when set (and then only there);
//   - lib4145.so in the folder of the module that holds the plug-in;
//   - lib4145.so through the system's search (LD_LIBRARY_PATH, the run path, the cache).
// Its exports are declared in crypto/gost/lib4145.h; the plug-in calls them only through
// Lib4145Function, with the declared types:
//   auto create = Lib4145Function<decltype(&CreateContext34311)>("CreateContext34311");

#include <string>

#include "ackseal/gostcrypto/lazy_library.h"
#include "crypto/gost/lib4145.h"

namespace quillon::ackseal {

inline constexpr char kLib4145Name[] = "lib4145.so";

LazyLibrary& Lib4145();

// Throws the texts of LazyLibrary::Function.
template <class Fn>
Fn Lib4145Function(const std::string& name) {
  return Lib4145().Get<Fn>(name);
}

}  // namespace quillon::ackseal

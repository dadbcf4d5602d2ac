#pragma once
// For driver libraries: the 32 exports, declared with C linkage and default visibility from the one
// list of operations. A library defines them at global scope (a test library may leave some out)
// and ends with QUILLON_CHECK_DRIVER_EXPORTS(), which fails to compile when a definition's
// parameters differ from the interface (it would be an overload, not the export).

#include <type_traits>

#include "drivers/driver_abi.h"

#define QUILLON_DECLARE_DRIVER_EXPORT(name, result, params, args) \
  extern "C" __attribute__((visibility("default"))) result name params;
QUILLON_DRIVER_OPERATIONS(QUILLON_DECLARE_DRIVER_EXPORT)
#undef QUILLON_DECLARE_DRIVER_EXPORT

#define QUILLON_CHECK_DRIVER_EXPORT(name, result, params, args)       \
  static_assert(std::is_same_v<decltype(&::name), T##name##Fn>, #name \
                " "                                                   \
                "differs from the interface");
#define QUILLON_CHECK_DRIVER_EXPORTS() QUILLON_DRIVER_OPERATIONS(QUILLON_CHECK_DRIVER_EXPORT)

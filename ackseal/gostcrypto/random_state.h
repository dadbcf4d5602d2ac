#pragma once
// The plug-in's random generator: hash-mixed entropy pools. Input is stirred into a 1023-byte pool
// with GOST 34.311 (default table); output comes from a running 32-byte digest that is re-hashed
// with pool bytes for every 16 bytes produced. The first output request of a state stirs in a
// record of system values (the operating system's random bytes, clocks, process and thread ids,
// resource usage, addresses).
//
// States live in one process-wide registry with its own lock; each state has a lock of its own,
// so calls on one state are serialised and different states run in parallel. A handle is checked
// against the registry on every call.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "ackseal/asn1/algorithm.h"

namespace quillon::ackseal {

inline constexpr size_t kRandomPoolSize = 1023;

// A new zero-filled, registered state; tag is kept but not used.
RandHandle RandCreate(uint32_t tag);
// Unregisters a state and frees it, wiped, once the calls already running on it have ended.
// A handle that is not registered (null, freed before, never created) is ignored.
void RandFree(RandHandle state);
// Stirs bytes into the pool. Throws quillon::Error "RAND_add invalid handle" for a handle that is
// not registered.
void RandAdd(RandHandle state, std::span<const uint8_t> bytes);
// Fills out with random bytes. Throws quillon::Error "RAND_bytes invalid handle" for a handle
// that is not registered. False, with out zero-filled, when the mixing hash fails: a state whose
// mixing has failed once never gives output again. A missing curve and hash library throws the
// texts of lib4145_library.h (and fails the state as well).
bool RAND_bytes(RandHandle state, std::span<uint8_t> out);

// The number of registered states.
size_t RandomStateCount();

// Where the generator reports; standard error until set. An empty function restores that.
using RandomLogFn = std::function<void(const std::string& message)>;
void SetRandomLog(RandomLogFn log);

// Reports "Resource leak: N instance(s) of RandHandle left" through the log when states are
// still registered, and returns N. Runs by itself when the module that holds the generator is
// unloaded or the process ends.
size_t ReportRandomStateLeaks();

}  // namespace quillon::ackseal

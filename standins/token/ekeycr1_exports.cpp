// The exports of the token library. Each takes the library's lock, counts the call, answers from
// the export's fault switch when it is on, and otherwise does the work, adding its time to the
// export's busy time. Nothing throws out.

#include <chrono>
#include <exception>
#include <mutex>

#include "ekeycr1.h"
#include "token_devices.h"

using quillon::token::TokenDevices;

namespace {

// Run takes the lock before starting the clock, so busy time excludes waiting for the lock. A
// value from the fault switch is returned at once, so a faulted call adds no busy time. If the
// work throws, busy time is still added and the on_exception result is returned.
template <class Work>
int32_t Run(const char* function, int32_t on_exception, Work work) {
  TokenDevices& devices = TokenDevices::Instance();
  std::lock_guard lock(devices.Mutex());
  const auto start = std::chrono::steady_clock::now();
  // Because result starts as on_exception, an exception thrown by work leaves that value as the
  // answer.
  int32_t result = on_exception;
  try {
    if (const auto fault = devices.Faults().Call(function)) return *fault;
    result = work(devices);
  } catch (const std::exception&) {
  }
  // Elapsed time is added in nanoseconds per export name, the same name the fault switch and call
  // count use.
  devices.Faults().AddBusyTime(function, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now() - start)
                                             .count());
  return result;
}

}  // namespace

extern "C" {

EKEY_API int32_t C1EnumDevices(void) {
  // Device enumeration, opening, closing and queries answer 0 when they throw; the key and logon
  // exports below answer C1_SYSTEM_ERROR instead.
  return Run("C1EnumDevices", 0, [](TokenDevices& d) { return d.EnumDevices(); });
}

EKEY_API int32_t C1OpenDevice(int32_t index, int32_t* handle) {
  // The lambda captures the caller's handle pointer by reference, which is fine because Run calls
  // it before returning.
  return Run("C1OpenDevice", 0, [&](TokenDevices& d) { return d.OpenDevice(index, handle); });
}

EKEY_API int32_t C1CloseDevice(int32_t handle) {
  return Run("C1CloseDevice", 0, [&](TokenDevices& d) { return d.CloseDevice(handle); });
}

EKEY_API int32_t C1QuerySerialNumber(int32_t handle, char* buffer) {
  return Run("C1QuerySerialNumber", 0,
             [&](TokenDevices& d) { return d.QuerySerialNumber(handle, buffer); });
}

EKEY_API int32_t C1QueryName(int32_t handle, char* buffer) {
  return Run("C1QueryName", 0, [&](TokenDevices& d) { return d.QueryName(handle, buffer); });
}

EKEY_API int32_t C1RecoverPublicKey(int32_t handle, int32_t key, uint8_t* buffer, int32_t* length) {
  return Run("C1RecoverPublicKey", C1_SYSTEM_ERROR,
             [&](TokenDevices& d) { return d.RecoverPublicKey(handle, key, buffer, length); });
}

EKEY_API int32_t C1LogOn(int32_t handle, const char* password, int32_t length) {
  return Run("C1LogOn", C1_SYSTEM_ERROR,
             [&](TokenDevices& d) { return d.LogOn(handle, password, length); });
}

EKEY_API int32_t C1LogOff(int32_t handle) {
  return Run("C1LogOff", C1_SYSTEM_ERROR, [&](TokenDevices& d) { return d.LogOff(handle); });
}

EKEY_API int32_t C1ProvideStorageKey(int32_t handle, const char* password, int32_t length) {
  return Run("C1ProvideStorageKey", C1_SYSTEM_ERROR,
             [&](TokenDevices& d) { return d.ProvideStorageKey(handle, password, length); });
}

EKEY_API int32_t C1SignHash(int32_t handle, const uint8_t* hash, uint8_t* buffer, int32_t* length) {
  return Run("C1SignHash", C1_SYSTEM_ERROR,
             [&](TokenDevices& d) { return d.SignHash(handle, hash, buffer, length); });
}

// These exports take no arguments and return C1_WRONG_PARAMETERS directly, without the lock, call
// counting, fault switch or busy time that Run provides.
#define QUILLON_UNSUPPORTED_EXPORT(name) \
  EKEY_API int32_t name(void) {          \
    return C1_WRONG_PARAMETERS;          \
  }

QUILLON_UNSUPPORTED_EXPORT(C1SelfTest)
QUILLON_UNSUPPORTED_EXPORT(C1Format)
QUILLON_UNSUPPORTED_EXPORT(C1ChangePassword)
QUILLON_UNSUPPORTED_EXPORT(C1GenerateHrngSequence)
QUILLON_UNSUPPORTED_EXPORT(C1SetLongtermKeys)
QUILLON_UNSUPPORTED_EXPORT(C1HashPrivateKey)
QUILLON_UNSUPPORTED_EXPORT(C1GenerateKeys)
QUILLON_UNSUPPORTED_EXPORT(C1CalculateSharedKey)
QUILLON_UNSUPPORTED_EXPORT(C1ApplyPrivateKey)
QUILLON_UNSUPPORTED_EXPORT(C1ReadBackPrivateKey)
QUILLON_UNSUPPORTED_EXPORT(C1CheckPublicKey)
QUILLON_UNSUPPORTED_EXPORT(C1ErasePrivateKeys)
QUILLON_UNSUPPORTED_EXPORT(C1ProtectData)
QUILLON_UNSUPPORTED_EXPORT(C1UnprotectData)
QUILLON_UNSUPPORTED_EXPORT(C1StoreUserData)
QUILLON_UNSUPPORTED_EXPORT(C1LoadUserData)
QUILLON_UNSUPPORTED_EXPORT(C1EraseUserData)

EKEY_API void TestOnly_Reset(void) {
  TokenDevices& devices = TokenDevices::Instance();
  std::lock_guard lock(devices.Mutex());
  devices.ResetForTests();
}

EKEY_API int32_t TestOnly_SetFault(const char* function, int32_t result, int32_t skip,
                                   int32_t count) {
  // A null function name returns 0, the same answer as a Set that was refused.
  if (function == nullptr) return 0;
  TokenDevices& devices = TokenDevices::Instance();
  std::lock_guard lock(devices.Mutex());
  // Set's boolean result is returned to C callers as 1 or 0.
  return devices.Faults().Set(function, result, skip, count) ? 1 : 0;
}

EKEY_API int32_t TestOnly_CallCount(const char* function) {
  if (function == nullptr) return 0;
  TokenDevices& devices = TokenDevices::Instance();
  std::lock_guard lock(devices.Mutex());
  return devices.Faults().Calls(function);
}

EKEY_API int64_t TestOnly_BusyNanoseconds(const char* function) {
  if (function == nullptr) return 0;
  TokenDevices& devices = TokenDevices::Instance();
  std::lock_guard lock(devices.Mutex());
  return devices.Faults().BusyNanoseconds(function);
}

EKEY_API void TestOnly_HandleCounts(int32_t* opened, int32_t* closed, int32_t* open_now,
                                    int32_t* bad_closes) {
  TokenDevices& devices = TokenDevices::Instance();
  std::lock_guard lock(devices.Mutex());
  // The four output pointers are passed on to HandleCounts without being checked for null here.
  devices.HandleCounts(opened, closed, open_now, bad_closes);
}

}  // extern "C"

#pragma once
// The key token library "EKeyCr1.so" (the system's "EKeyCr1.dll"), bound by name: all 27
// exports are resolved when it is loaded, a missing library or export failing the load. Where it
// is looked for, in order:
//   - the path given to Load, when not empty (and then only there);
//   - the path in the environment variable QUILLON_EKEYCR1, when set (and then only there);
//   - EKeyCr1.so in the folder of the module that holds the plug-in;
//   - EKeyCr1.so through the system's search.
//
// Calls pass 32-bit integers and addresses; a handle is a 32-bit integer, -1 meaning none. An
// opened handle lives in a TokenDevice, which closes it exactly once.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ackseal/asn1/byte_buffer.h"
#include "ackseal/asn1/der_reader.h"
#include "foundation/error.h"
#include "platform/dynamic_library.h"

namespace quillon::ackseal {

inline constexpr char kTokenLibraryName[] = "EKeyCr1.so";
inline constexpr char kTokenLibraryVariable[] = "QUILLON_EKEYCR1";
inline constexpr int32_t kNoTokenHandle = -1;
inline constexpr size_t kTokenSerialNumberSize = 256;
// The buffers for public keys and signatures.
inline constexpr int32_t kTokenValueBufferSize = 127;

// The exports, in binding order.
inline constexpr std::array<const char*, 27> kTokenFunctionNames = {"C1EnumDevices",
                                                                    "C1OpenDevice",
                                                                    "C1CloseDevice",
                                                                    "C1QueryName",
                                                                    "C1QuerySerialNumber",
                                                                    "C1SelfTest",
                                                                    "C1Format",
                                                                    "C1LogOn",
                                                                    "C1LogOff",
                                                                    "C1ChangePassword",
                                                                    "C1GenerateHrngSequence",
                                                                    "C1SetLongtermKeys",
                                                                    "C1HashPrivateKey",
                                                                    "C1GenerateKeys",
                                                                    "C1CalculateSharedKey",
                                                                    "C1SignHash",
                                                                    "C1ProvideStorageKey",
                                                                    "C1ApplyPrivateKey",
                                                                    "C1ReadBackPrivateKey",
                                                                    "C1CheckPublicKey",
                                                                    "C1RecoverPublicKey",
                                                                    "C1ErasePrivateKeys",
                                                                    "C1ProtectData",
                                                                    "C1UnprotectData",
                                                                    "C1StoreUserData",
                                                                    "C1LoadUserData",
                                                                    "C1EraseUserData"};

// A failure of the operating system: "System Error. Code: <code>. Message: <message>. Location:
// <location>", or "A call to the OS function failed. Location: <location>" when the code is 0.
class OsError : public Error {
 public:
  OsError(int code, std::string_view message, std::string_view location);
  int Code() const { return code_; }

 private:
  int code_;
};

class TokenLibrary;

// One open handle of the token library. Closed exactly once: by Close or by the destructor.
class TokenDevice {
 public:
  TokenDevice(TokenLibrary& library, int32_t handle) : library_(&library), handle_(handle) {}
  TokenDevice(TokenDevice&& other) noexcept;
  TokenDevice& operator=(TokenDevice&& other) noexcept;
  TokenDevice(const TokenDevice&) = delete;
  TokenDevice& operator=(const TokenDevice&) = delete;
  ~TokenDevice() { Close(); }

  int32_t Handle() const { return handle_; }
  void Close();

  // The serial number: the bytes the token wrote up to the first zero. False when the token
  // refuses.
  bool QuerySerialNumber(std::string& serial);
  // Token result codes. On success the value is set; a length outside the buffer is "Bad data".
  int32_t RecoverPublicKey(ByteBuffer& key);
  int32_t SignHash(DerData hash, ByteBuffer& signature);
  int32_t LogOn(DerData password);
  void LogOff();
  int32_t ProvideStorageKey(DerData password);

 private:
  TokenLibrary* library_;
  int32_t handle_;
};

class TokenLibrary {
 public:
  using EnumDevicesFn = int32_t (*)();
  using OpenDeviceFn = int32_t (*)(int32_t index, int32_t* handle);
  using CloseDeviceFn = int32_t (*)(int32_t handle);
  using QuerySerialNumberFn = int32_t (*)(int32_t handle, char* buffer);
  using RecoverPublicKeyFn = int32_t (*)(int32_t handle, int32_t key, uint8_t* buffer,
                                         int32_t* length);
  using LogOnFn = int32_t (*)(int32_t handle, const char* password, int32_t length);
  using LogOffFn = int32_t (*)(int32_t handle);
  using SignHashFn = int32_t (*)(int32_t handle, const uint8_t* hash, uint8_t* buffer,
                                 int32_t* length);

  // Throws OsError with the location kTokenLibraryName when the library does not load, and with
  // the export's name when one is missing.
  static std::unique_ptr<TokenLibrary> Load(const std::string& path = {});

  // False when the token library cannot list the devices.
  bool EnumDevices();
  // The device of this index; none when there is no such device.
  std::optional<TokenDevice> OpenDevice(int32_t index);

 private:
  friend class TokenDevice;
  explicit TokenLibrary(std::unique_ptr<platform::DynamicLibrary> library);

  template <class Fn>
  Fn Function(const char* name) const;

  std::unique_ptr<platform::DynamicLibrary> library_;
  std::array<void*, kTokenFunctionNames.size()> functions_{};
};

}  // namespace quillon::ackseal

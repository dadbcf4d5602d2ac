/*
 * Loads the key token library from the first candidate path that opens and binds its exports into
 * a table, in the order of kTokenFunctionNames. TokenDevice holds one opened handle and calls the
 * library through that table. It closes the handle once, because each move or close sets the
 * handle to kNoTokenHandle. Calls that return a key or a signature take it from a 127-byte stack
 * buffer, which is checked, copied and wiped. A failure to load or to bind is thrown as OsError.
 */
#include "ackseal/plugin/token_library.h"

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/secret.h"

#include "token_result.h"

namespace quillon::ackseal {

namespace {

// Code 0 means the failure set no error code, so the text drops the message.
std::string OsErrorText(int code, std::string_view message, std::string_view location) {
  if (code == 0) return "A call to the OS function failed. Location: " + std::string(location);
  return "System Error. Code: " + std::to_string(code) + ". Message: " + std::string(message) +
         ". Location: " + std::string(location);
}

// A path that is given, or a variable that is set and not empty, is the only candidate. Otherwise
// the plug-in's own folder is tried first, then the bare name for the system's search.
std::vector<std::string> Candidates(const std::string& path) {
  if (!path.empty()) return {path};
  if (const char* variable = std::getenv(kTokenLibraryVariable);
      variable != nullptr && *variable != '\0') {
    return {variable};
  }
  std::vector<std::string> candidates;
  Dl_info info{};
  // dladdr on a function of this module gives the file the module was loaded from. A name without
  // a slash has no folder, so no folder candidate is added.
  if (dladdr(reinterpret_cast<void*>(&TokenResultText), &info) != 0 && info.dli_fname != nullptr) {
    const std::string module = info.dli_fname;
    const size_t slash = module.rfind('/');
    if (slash != std::string::npos) {
      candidates.push_back(module.substr(0, slash + 1) + kTokenLibraryName);
    }
  }
  candidates.push_back(kTokenLibraryName);
  return candidates;
}

}  // namespace

OsError::OsError(int code, std::string_view message, std::string_view location)
    : Error(OsErrorText(code, message, location)), code_(code) {}

// ---- TokenLibrary ----

TokenLibrary::TokenLibrary(std::unique_ptr<platform::DynamicLibrary> library)
    : library_(std::move(library)) {}

std::unique_ptr<TokenLibrary> TokenLibrary::Load(const std::string& path) {
  std::unique_ptr<platform::DynamicLibrary> library;
  std::string reason;
  int code = 0;
  for (const std::string& candidate : Candidates(path)) {
    // errno is cleared so that each attempt reports only its own error code. After the loop, the
    // code and the reason are those of the last candidate tried.
    errno = 0;
    library = platform::LoadDynamicLibrary(candidate, &reason);
    code = errno;
    if (library) break;
  }
  if (!library) throw OsError(code, reason, kTokenLibraryName);
  std::unique_ptr<TokenLibrary> bound(new TokenLibrary(std::move(library)));
  // functions_[i] pairs with kTokenFunctionNames[i], and Function relies on this to find an
  // address by name. A single missing export fails the whole load.
  for (size_t i = 0; i < kTokenFunctionNames.size(); ++i) {
    // The loader sets no error code for a missing export.
    bound->functions_[i] = bound->library_->Symbol(kTokenFunctionNames[i]);
    if (bound->functions_[i] == nullptr) throw OsError(0, {}, kTokenFunctionNames[i]);
  }
  return bound;
}

// Finds the name's index in kTokenFunctionNames by a linear search and casts the address bound at
// that index to the pointer type the caller gives. Callers pass names from that table.
template <class Fn>
Fn TokenLibrary::Function(const char* name) const {
  const auto* found = std::find_if(kTokenFunctionNames.begin(), kTokenFunctionNames.end(),
                                   [name](const char* n) { return std::strcmp(n, name) == 0; });
  return reinterpret_cast<Fn>(functions_[static_cast<size_t>(found - kTokenFunctionNames.begin())]);
}

bool TokenLibrary::EnumDevices() {
  return Function<EnumDevicesFn>("C1EnumDevices")() != 0;
}

std::optional<TokenDevice> TokenLibrary::OpenDevice(int32_t index) {
  int32_t handle = kNoTokenHandle;
  // A zero result means there is no device at this index. Otherwise the handle goes into a
  // TokenDevice, which closes it.
  if (Function<OpenDeviceFn>("C1OpenDevice")(index, &handle) == 0) return std::nullopt;
  return TokenDevice(*this, handle);
}

// ---- TokenDevice ----

TokenDevice::TokenDevice(TokenDevice&& other) noexcept
    : library_(other.library_), handle_(other.handle_) {
  // The moved-from object gets kNoTokenHandle, so its destructor closes nothing.
  other.handle_ = kNoTokenHandle;
}

TokenDevice& TokenDevice::operator=(TokenDevice&& other) noexcept {
  if (this != &other) {
    // The handle held so far is closed before the other one is taken over, so it is not leaked.
    Close();
    library_ = other.library_;
    handle_ = other.handle_;
    other.handle_ = kNoTokenHandle;
  }
  return *this;
}

void TokenDevice::Close() {
  if (handle_ == kNoTokenHandle) return;
  const int32_t handle = handle_;
  // The handle is cleared before the library is called, so a later Close or the destructor does
  // not close it again.
  handle_ = kNoTokenHandle;
  library_->Function<TokenLibrary::CloseDeviceFn>("C1CloseDevice")(handle);
}

bool TokenDevice::QuerySerialNumber(std::string& serial) {
  char buffer[kTokenSerialNumberSize] = {};
  if (library_->Function<TokenLibrary::QuerySerialNumberFn>("C1QuerySerialNumber")(handle_,
                                                                                   buffer) == 0) {
    return false;
  }
  // strnlen stops at the end of the 256-byte buffer even when the token wrote no zero.
  serial.assign(buffer, strnlen(buffer, sizeof buffer));
  return true;
}

namespace {

// A value the token wrote into a buffer of kTokenValueBufferSize bytes; the buffer is wiped.
int32_t TakeValue(int32_t code, uint8_t* buffer, int32_t length, ByteBuffer& value) {
  // length is set to the buffer size on the way in, and the token writes the real length. On
  // success, a length below 0 or above 127 becomes kTokenBadData and leaves value unchanged. The
  // buffer is wiped on every path, even when the call failed.
  if (code == kTokenOk) {
    if (length < 0 || length > kTokenValueBufferSize) {
      code = kTokenBadData;
    } else {
      value = ByteBuffer(buffer, static_cast<size_t>(length));
    }
  }
  WipeBytes(buffer, kTokenValueBufferSize);
  return code;
}

// An empty password still passes a valid address.
const char* PasswordText(DerData password) {
  return password.empty() ? "" : reinterpret_cast<const char*>(password.data());
}

int32_t PasswordLength(DerData password) {
  // A password longer than INT32_MAX bytes is reported as INT32_MAX.
  return static_cast<int32_t>(std::min<size_t>(password.size(), INT32_MAX));
}

}  // namespace

int32_t TokenDevice::RecoverPublicKey(ByteBuffer& key) {
  uint8_t buffer[kTokenValueBufferSize] = {};
  int32_t length = kTokenValueBufferSize;
  const int32_t code = library_->Function<TokenLibrary::RecoverPublicKeyFn>("C1RecoverPublicKey")(
      handle_, -1, buffer, &length);
  return TakeValue(code, buffer, length, key);
}

int32_t TokenDevice::SignHash(DerData hash, ByteBuffer& signature) {
  uint8_t buffer[kTokenValueBufferSize] = {};
  int32_t length = kTokenValueBufferSize;
  const int32_t code = library_->Function<TokenLibrary::SignHashFn>("C1SignHash")(
      handle_, hash.data(), buffer, &length);
  return TakeValue(code, buffer, length, signature);
}

int32_t TokenDevice::LogOn(DerData password) {
  return library_->Function<TokenLibrary::LogOnFn>("C1LogOn")(handle_, PasswordText(password),
                                                              PasswordLength(password));
}

void TokenDevice::LogOff() {
  library_->Function<TokenLibrary::LogOffFn>("C1LogOff")(handle_);
}

int32_t TokenDevice::ProvideStorageKey(DerData password) {
  // C1ProvideStorageKey has the same shape as C1LogOn, so it is called through LogOnFn.
  return library_->Function<TokenLibrary::LogOnFn>("C1ProvideStorageKey")(
      handle_, PasswordText(password), PasswordLength(password));
}

}  // namespace quillon::ackseal

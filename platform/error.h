#pragma once
#include <stdexcept>
#include <string>

namespace quillon::platform {

// Raised by the platform layer when the operating system refuses a request. The text names the
// operation and the object and ends with the system's message.
class PlatformError : public std::runtime_error {
 public:
  PlatformError(const std::string& text, int system_error)
      : std::runtime_error(text), system_error_(system_error) {}
  int SystemError() const { return system_error_; }

 private:
  int system_error_;
};

// The system's message for an errno value.
std::string SystemMessage(int system_error);

// Raises PlatformError with the text text + ": " + SystemMessage(system_error).
[[noreturn]] void ThrowPlatformError(const std::string& text, int system_error);

}  // namespace quillon::platform

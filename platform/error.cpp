#include "platform/error.h"

#include <cstring>

namespace quillon::platform {

std::string SystemMessage(int system_error) {
  char buf[256];
  // The GNU strerror_r returns the message, which may or may not be buf.
  const char* text = strerror_r(system_error, buf, sizeof buf);
  return text ? std::string(text) : std::string("Unknown error ") + std::to_string(system_error);
}

void ThrowPlatformError(const std::string& text, int system_error) {
  throw PlatformError(text + ": " + SystemMessage(system_error), system_error);
}

}  // namespace quillon::platform

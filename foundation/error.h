#pragma once
// Exceptions raised by components. Texts are fixed English messages; boundaries (driver wrappers,
// exported functions, the control connection, command-line tools) turn them into results.
//
// A component that can carry on after a failure catches std::runtime_error: these classes, the
// platform layer's PlatformError and the standard library's failures (std::system_error). Running
// out of memory (std::bad_alloc) and programming errors (std::logic_error) are not caught there;
// they reach the edges (exported functions, thread entries, main, destructors), which catch
// everything and turn it into a result and a log line.

#include <stdexcept>
#include <string>

namespace quillon {

// The general exception class: raised with a fixed text.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by streams whose RaiseOnError is set.
class StreamError : public Error {
 public:
  using Error::Error;
};

}  // namespace quillon

#pragma once
// Exceptions raised by components. Texts are fixed English messages; boundaries (driver wrappers,
// exported functions, the control connection, command-line tools) turn them into results.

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

/*
 * Keeps the variable's previous value, if it had one, and on destruction puts it back or unsets
 * the variable.
 */
#include "testsupport/scoped_env.h"

#include <stdlib.h>

namespace quillon::testing {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = ::getenv(name);
  had_ = old != nullptr;
  if (had_) old_ = old;
  value ? ::setenv(name, value, 1) : ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  had_ ? ::setenv(name_.c_str(), old_.c_str(), 1) : ::unsetenv(name_.c_str());
}

}  // namespace quillon::testing

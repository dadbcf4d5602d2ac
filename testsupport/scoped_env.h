#pragma once
// An environment variable set for the length of a scope.

#include <string>

namespace quillon::testing {

// Sets an environment variable (unsets it for nullptr) and restores the old value at the end.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_, old_;
  bool had_ = false;
};

}  // namespace quillon::testing

#pragma once
// Test access to the "Fake" exports of the in-memory driver library, and capture of the
// process-wide hooks (hook_capture.h) that the driver holders report through.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/dynamic_library.h"
#include "testsupport/hook_capture.h"

namespace quillon::testing {

// Keeps the library loaded for the test, so that its state outlives holders that unload it.
class FakeDriverControl {
 public:
  explicit FakeDriverControl(const std::string& path)
      : library_(platform::LoadDynamicLibrary(path)) {
    if (!library_) throw std::runtime_error("cannot load " + path);
    Reset();
  }

  void Reset() { Call<void (*)()>("FakeReset"); }
  int LiveHandles() { return Call<int32_t (*)()>("FakeLiveHandles"); }
  std::string TakeCalls() { return Call<const char* (*)()>("FakeTakeCalls"); }
  void Fail(const std::string& op, bool on = true) {
    Call<void (*)(const char*, int32_t)>("FakeFail", op.c_str(), on ? 1 : 0);
  }
  void SetCorrupted(int32_t type, bool on) {
    Call<void (*)(int32_t, int32_t)>("FakeSetCorrupted", type, on ? 1 : 0);
  }
  int RecordTotal(int32_t type) { return Call<int32_t (*)(int32_t)>("FakeRecordTotal", type); }
  int InitCount() { return Call<int32_t (*)()>("FakeInitCount"); }
  int FinalizeCount() { return Call<int32_t (*)()>("FakeFinalizeCount"); }
  std::string LastIniFile() { return Call<const char* (*)()>("FakeLastIniFile"); }
  const std::string& Path() const { return library_->Path(); }

 private:
  template <typename Fn, typename... Args>
  std::invoke_result_t<Fn, Args...> Call(const char* name, Args... args) {
    Fn fn = library_->Function<Fn>(name);
    if (!fn) throw std::runtime_error(std::string("missing ") + name);
    return fn(args...);
  }

  std::unique_ptr<platform::DynamicLibrary> library_;
};

}  // namespace quillon::testing

/*
 * Loads shared libraries with dlopen and wraps each handle in a PosixLibrary, which looks up
 * exports with dlsym and closes the handle when destroyed. LoadDynamicLibrary is the only way to
 * make one, and it reports failures through the optional error text.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace quillon::platform {

namespace {

class PosixLibrary : public DynamicLibrary {
 public:
  PosixLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  ~PosixLibrary() override { dlclose(handle_); }
  PosixLibrary(const PosixLibrary&) = delete;
  PosixLibrary& operator=(const PosixLibrary&) = delete;

  void* Symbol(const std::string& name) const override {
    // dlsym would read a name with an embedded NUL as a shorter name.
    if (name.find('\0') != std::string::npos) return nullptr;
    return dlsym(handle_, name.c_str());
  }
  const std::string& Path() const override { return path_; }

 private:
  void* handle_;
  std::string path_;
};

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

}  // namespace

std::unique_ptr<DynamicLibrary> LoadDynamicLibrary(const std::string& path, std::string* error) {
  // An empty path would give the running program itself.
  if (path.empty() || path.find('\0') != std::string::npos) {
    SetError(error, "Cannot load library \"" + path + "\": invalid file name");
    return nullptr;
  }
  // RTLD_NOW resolves every undefined symbol at load time, so a library missing a dependency fails
  // here rather than at its first call. RTLD_LOCAL keeps its symbols out of the resolution of
  // later loads.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    SetError(error, reason ? std::string(reason) : "Cannot load library \"" + path + "\"");
    return nullptr;
  }
  if (error) error->clear();
  return std::make_unique<PosixLibrary>(handle, path);
}

}  // namespace quillon::platform

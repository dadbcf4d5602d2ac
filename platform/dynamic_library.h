#pragma once
// Shared libraries loaded by path, with exports looked up by their exact names.

#include <memory>
#include <string>

namespace quillon::platform {

class DynamicLibrary {
 public:
  virtual ~DynamicLibrary() = default;
  // The export's address, or nullptr when the library has no export of exactly that name.
  virtual void* Symbol(const std::string& name) const = 0;
  virtual const std::string& Path() const = 0;

  template <typename Fn>
  Fn Function(const std::string& name) const {
    return reinterpret_cast<Fn>(Symbol(name));
  }
};

// Loads the library at path. On failure returns nullptr and puts the system's reason in *error.
std::unique_ptr<DynamicLibrary> LoadDynamicLibrary(const std::string& path,
                                                   std::string* error = nullptr);

}  // namespace quillon::platform

#pragma once
// Outside libraries of the plug-in, loaded by name on the first call of any of their functions and
// kept loaded for the life of the process. Each export is looked up by its exact name on its first
// use and its address kept.

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dynamic_library.h"

namespace quillon::ackseal {

class LazyLibrary {
 public:
  // name: the library's file name, used in error texts. candidates: the paths (or plain names for
  // the system's search) tried in order at the first load.
  LazyLibrary(std::string name, std::vector<std::string> candidates);

  const std::string& Name() const { return name_; }

  // The export's address. Throws quillon::Error "Library not found: " + name when no candidate
  // loads (the next call tries again), "Function not found: " + name + "." + function when the
  // library has no export of exactly that name.
  void* Function(const std::string& function);

  template <class Fn>
  Fn Get(const std::string& function) {
    return reinterpret_cast<Fn>(Function(function));
  }

 private:
  std::string name_;
  std::vector<std::string> candidates_;
  std::mutex mutex_;
  std::unique_ptr<platform::DynamicLibrary> library_;
  std::unordered_map<std::string, void*> functions_;
};

}  // namespace quillon::ackseal

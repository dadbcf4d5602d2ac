/*
 * Resolves a dynamically loaded library's exports on demand, under one mutex. A cached address is
 * returned at once. Otherwise the library is loaded from the first candidate that succeeds, and
 * the symbol is looked up and cached by its exact name.
 */
#include "ackseal/gostcrypto/lazy_library.h"

#include "foundation/error.h"

namespace quillon::ackseal {

LazyLibrary::LazyLibrary(std::string name, std::vector<std::string> candidates)
    : name_(std::move(name)), candidates_(std::move(candidates)) {}

void* LazyLibrary::Function(const std::string& function) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (const auto it = functions_.find(function); it != functions_.end()) return it->second;
  // The loop runs only while nothing is loaded. A failed load leaves library_ null, so every later
  // call walks all the candidates again.
  for (size_t i = 0; !library_ && i < candidates_.size(); ++i) {
    library_ = platform::LoadDynamicLibrary(candidates_[i]);
  }
  if (!library_) throw Error("Library not found: " + name_);
  void* address = library_->Symbol(function);
  if (address == nullptr) throw Error("Function not found: " + name_ + "." + function);
  functions_.emplace(function, address);
  return address;
}

}  // namespace quillon::ackseal

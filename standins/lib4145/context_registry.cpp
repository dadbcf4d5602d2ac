/*
 * Maps integer handles to shared crypto contexts under one mutex, so the C exports pass numbers
 * rather than pointers. RegisterContext gives out handles counting up from 1. FindContext returns
 * a shared owner, which keeps a context alive during a call even if it is deleted meanwhile.
 * DeleteContext drops the map's reference.
 */
#include "context_registry.h"

#include <new>
#include <unordered_map>

namespace quillon::lib4145 {

namespace {

struct Registry {
  std::mutex mutex;
  std::unordered_map<L4145Context, std::shared_ptr<CryptoContext>> contexts;
  L4145Context last_handle = 0;
};

// Never destroyed: exports may still run while the library's static objects are torn down.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

}  // namespace

L4145Context RegisterContext(std::shared_ptr<CryptoContext> context) noexcept {
  // A null context gets 0, the same result as an allocation failure.
  if (!context) return 0;
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  try {
    const L4145Context handle = ++registry.last_handle;
    registry.contexts.emplace(handle, std::move(context));
    return handle;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

std::shared_ptr<CryptoContext> FindContext(L4145Context handle) noexcept {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const auto it = registry.contexts.find(handle);
  return it == registry.contexts.end() ? nullptr : it->second;
}

bool DeleteContext(L4145Context handle) noexcept {
  std::shared_ptr<CryptoContext> doomed;
  {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    const auto it = registry.contexts.find(handle);
    if (it == registry.contexts.end()) return false;
    doomed = std::move(it->second);
    registry.contexts.erase(it);
  }
  // Destroyed here, outside the registry lock, unless a running call still holds it.
  return true;
}

}  // namespace quillon::lib4145

// Maps an unknown or already deleted handle to L4145_ERROR_CONTEXT.
extern "C" int32_t DeleteCryptoContext(L4145Context context) {
  return quillon::lib4145::DeleteContext(context) ? L4145_OK : L4145_ERROR_CONTEXT;
}

#include "standins/storage_driver/handle_registry.h"

namespace quillon::sqldrv {

QHandle HandleRegistry::Add(std::unique_ptr<HandleObject> object) {
  QHandle handle = next_++;
  objects_.emplace(handle, std::move(object));
  return handle;
}

std::unique_ptr<HandleObject> HandleRegistry::Remove(QHandle handle) {
  auto found = objects_.find(handle);
  if (found == objects_.end()) return nullptr;
  std::unique_ptr<HandleObject> object = std::move(found->second);
  objects_.erase(found);
  return object;
}

}  // namespace quillon::sqldrv

#pragma once
// The objects behind the handles the driver hands out. A handle is a number that is never
// reused, so a freed or foreign handle finds nothing instead of a stale object.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "drivers/driver_abi.h"
#include "foundation/tld_container.h"
#include "standins/storage_driver/record_kinds.h"

namespace quillon::sqldrv {

struct HandleObject {
  virtual ~HandleObject() = default;
};

struct DataSetObject : HandleObject {
  const RecordKind* kind = nullptr;
  int64_t store = 0;
  // The identifier as a counted value.
  std::vector<uint8_t> uid;
  // Write operations this handle has open.
  int write_depth = 0;
};

struct RecordObject : HandleObject {
  const RecordKind* kind = nullptr;
  int64_t store = 0;
  int64_t id = 0;
  // The record as it was read, large fields as stubs; what GetField and GetRecord point into.
  TltldContainer block;
  // Read positions inside large fields.
  std::map<uint32_t, int64_t> positions;
  // Values being written between BeginFieldUpdate and EndFieldUpdate.
  std::map<uint32_t, std::string> pending;
};

class HandleRegistry {
 public:
  QHandle Add(std::unique_ptr<HandleObject> object);
  // The object of a live handle of that class, else nullptr.
  template <typename T>
  T* Find(QHandle handle) const {
    auto found = objects_.find(handle);
    return found == objects_.end() ? nullptr : dynamic_cast<T*>(found->second.get());
  }
  // Takes the object out of the registry; nullptr for an unknown handle.
  std::unique_ptr<HandleObject> Remove(QHandle handle);
  void Clear() { objects_.clear(); }
  size_t Size() const { return objects_.size(); }

 private:
  std::unordered_map<QHandle, std::unique_ptr<HandleObject>> objects_;
  QHandle next_ = 1000;
};

}  // namespace quillon::sqldrv

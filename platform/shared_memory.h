#pragma once
// Named shared memory of a fixed size, shared by processes of this machine.

#include <cstddef>
#include <memory>
#include <string>

namespace quillon::platform {

class SharedMemory {
 public:
  virtual ~SharedMemory() = default;
  virtual void* Data() = 0;
  virtual size_t Size() const = 0;
  // True when this call created the block (it is then zero-filled); false when it already existed.
  virtual bool Created() const = 0;
};

// Creates or opens the block called name (any text; made safe for the system's name rules).
// Throws PlatformError when the system refuses.
std::unique_ptr<SharedMemory> OpenSharedMemory(const std::string& name, size_t size);

// Removes the name so that the next OpenSharedMemory creates a new block (tests and clean-up).
void RemoveSharedMemory(const std::string& name);

}  // namespace quillon::platform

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
// As with the system's named blocks, a block lives while someone has it open: the first opener
// after every earlier holder has closed it (or died) gets Created() and a zero-filled block. The
// last holder to close a block removes its name from the system. Opening a block that another
// program made smaller grows it. Throws PlatformError when the system refuses (size 0 included).
std::unique_ptr<SharedMemory> OpenSharedMemory(const std::string& name, size_t size);

// Removes the name so that the next OpenSharedMemory creates a new block (tests and clean-up).
// A missing block is no error.
void RemoveSharedMemory(const std::string& name);

// The system's name of the block called name: "/" and name with every "/" and NUL made "_".
std::string SharedMemoryName(const std::string& name);

}  // namespace quillon::platform

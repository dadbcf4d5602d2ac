#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <utility>

#include "platform/error.h"

namespace quillon::platform {

namespace {

// Every holder keeps a read lock on the whole object for as long as it has it mapped. Whoever
// obtains the write lock is therefore alone with the object: it is new, or every earlier holder
// has gone. That holder sets the block up afresh and then turns its lock into a read lock in one
// step, so a block whose holders all died (or closed it) starts zero-filled again, as the system
// removes a named block once its last handle closes.
bool LockWhole(int fd, short type, bool wait) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 0;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range) == 0) return true;
    if (errno != EINTR) return false;
  }
}

class PosixSharedMemory : public SharedMemory {
 public:
  PosixSharedMemory(int fd, void* data, size_t size, bool created)
      : fd_(fd), data_(data), size_(size), created_(created) {}
  ~PosixSharedMemory() override {
    munmap(data_, size_);
    close(fd_);  // drops this holder's lock
  }
  PosixSharedMemory(const PosixSharedMemory&) = delete;
  PosixSharedMemory& operator=(const PosixSharedMemory&) = delete;

  void* Data() override { return data_; }
  size_t Size() const override { return size_; }
  bool Created() const override { return created_; }

 private:
  int fd_;
  void* data_;
  size_t size_;
  bool created_;
};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

}  // namespace

std::string SharedMemoryName(const std::string& name) {
  std::string result = "/";
  for (char c : name) result += (c == '/' || c == '\0') ? '_' : c;
  return result;
}

std::unique_ptr<SharedMemory> OpenSharedMemory(const std::string& name, size_t size) {
  const std::string object = " shared memory \"" + name + "\"";
  if (size == 0) ThrowPlatformError("Cannot open" + object, EINVAL);
  if (size > static_cast<size_t>(std::numeric_limits<off_t>::max())) {
    ThrowPlatformError("Cannot open" + object, EFBIG);
  }
  const off_t length = static_cast<off_t>(size);

  Descriptor fd(shm_open(SharedMemoryName(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (fd.get() < 0) ThrowPlatformError("Cannot open" + object, errno);

  bool created = false;
  if (LockWhole(fd.get(), F_WRLCK, false)) {
    created = true;
    // Truncating to nothing first discards what holders that have gone left behind.
    if (ftruncate(fd.get(), 0) != 0 || ftruncate(fd.get(), length) != 0) {
      ThrowPlatformError("Cannot set the size of" + object, errno);
    }
    if (!LockWhole(fd.get(), F_RDLCK, true)) ThrowPlatformError("Cannot lock" + object, errno);
  } else {
    if (errno != EAGAIN && errno != EACCES) ThrowPlatformError("Cannot lock" + object, errno);
    // Waits while a first holder is still setting the block up.
    if (!LockWhole(fd.get(), F_RDLCK, true)) ThrowPlatformError("Cannot lock" + object, errno);
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) ThrowPlatformError("Cannot open" + object, errno);
    // A block made smaller by another program grows (zero-filled); a larger one is left alone.
    if (st.st_size < length && ftruncate(fd.get(), length) != 0) {
      ThrowPlatformError("Cannot set the size of" + object, errno);
    }
  }

  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
  if (data == MAP_FAILED) ThrowPlatformError("Cannot map" + object, errno);
  return std::make_unique<PosixSharedMemory>(fd.release(), data, size, created);
}

void RemoveSharedMemory(const std::string& name) {
  if (shm_unlink(SharedMemoryName(name).c_str()) != 0 && errno != ENOENT) {
    ThrowPlatformError("Cannot remove shared memory \"" + name + "\"", errno);
  }
}

}  // namespace quillon::platform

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

// Takes a holder's lock on the object at fd; when it is the only holder, it sets the object up
// afresh and gives true.
bool LockHolder(int fd, off_t length, const std::string& object) {
  if (LockWhole(fd, F_WRLCK, false)) {
    // Truncating to nothing first discards what holders that have gone left behind.
    if (ftruncate(fd, 0) != 0 || ftruncate(fd, length) != 0) {
      ThrowPlatformError("Cannot set the size of" + object, errno);
    }
    if (!LockWhole(fd, F_RDLCK, true)) ThrowPlatformError("Cannot lock" + object, errno);
    return true;
  }
  if (errno != EAGAIN && errno != EACCES) ThrowPlatformError("Cannot lock" + object, errno);
  // Waits while a first holder is still setting the block up.
  if (!LockWhole(fd, F_RDLCK, true)) ThrowPlatformError("Cannot lock" + object, errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) ThrowPlatformError("Cannot open" + object, errno);
  // A block made smaller by another program grows (zero-filled); a larger one is left alone.
  if (st.st_size < length && ftruncate(fd, length) != 0) {
    ThrowPlatformError("Cannot set the size of" + object, errno);
  }
  return false;
}

// True when the system name still names the object open at fd.
bool NamesObject(const std::string& system_name, int fd) {
  const int probe = shm_open(system_name.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (probe < 0) return false;
  struct stat named {};
  struct stat held {};
  const bool same = fstat(probe, &named) == 0 && fstat(fd, &held) == 0 &&
                    named.st_dev == held.st_dev && named.st_ino == held.st_ino;
  close(probe);
  return same;
}

class PosixSharedMemory : public SharedMemory {
 public:
  PosixSharedMemory(std::string system_name, int fd, void* data, size_t size, bool created)
      : system_name_(std::move(system_name)),
        fd_(fd),
        data_(data),
        size_(size),
        created_(created) {}
  ~PosixSharedMemory() override {
    munmap(data_, size_);
    // The last holder takes the name away with the block, as the system does with a named block
    // once its last handle closes, so that blocks of many names do not pile up. An opener that
    // got the name just before finds it gone once it holds its lock, and opens afresh.
    if (LockWhole(fd_, F_WRLCK, false) && NamesObject(system_name_, fd_))
      shm_unlink(system_name_.c_str());
    close(fd_);  // drops this holder's lock
  }
  PosixSharedMemory(const PosixSharedMemory&) = delete;
  PosixSharedMemory& operator=(const PosixSharedMemory&) = delete;

  void* Data() override { return data_; }
  size_t Size() const override { return size_; }
  bool Created() const override { return created_; }

 private:
  std::string system_name_;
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
  const std::string system_name = SharedMemoryName(name);

  // Opens again when the last holder took the name away between the open and the lock.
  for (int attempt = 0;; ++attempt) {
    Descriptor fd(shm_open(system_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (fd.get() < 0) ThrowPlatformError("Cannot open" + object, errno);
    const bool created = LockHolder(fd.get(), length, object);
    if (attempt < 100 && !NamesObject(system_name, fd.get())) continue;
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
    if (data == MAP_FAILED) ThrowPlatformError("Cannot map" + object, errno);
    return std::make_unique<PosixSharedMemory>(system_name, fd.release(), data, size, created);
  }
}

void RemoveSharedMemory(const std::string& name) {
  if (shm_unlink(SharedMemoryName(name).c_str()) != 0 && errno != ENOENT) {
    ThrowPlatformError("Cannot remove shared memory \"" + name + "\"", errno);
  }
}

}  // namespace quillon::platform

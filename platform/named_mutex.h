#pragma once
// Named mutexes shared by processes of this machine. An owner that dies releases its hold.
// They are lock files in the run-time folder (RuntimeFolder()). All objects of one name in one
// process are one mutex, as handles of one system mutex are: they exclude each other's threads and
// a thread that holds the mutex through one may lock it again through another. A mutex object
// carried into a child by fork() does not exclude its parent; the child opens its own.

#include <chrono>
#include <memory>
#include <string>

namespace quillon::platform {

class NamedMutex {
 public:
  virtual ~NamedMutex() = default;
  // Blocks until this thread holds the mutex. A thread that holds it may lock it again and must
  // unlock it as often.
  virtual void Lock() = 0;
  // Gives up after timeout; true when the mutex is held.
  virtual bool TryLockFor(std::chrono::milliseconds timeout) = 0;
  // Throws PlatformError (EPERM) when the calling thread does not hold the mutex.
  virtual void Unlock() = 0;
  virtual const std::string& Name() const = 0;
};

// Opens (creating when missing) the mutex called name (any non-empty text). Not initially owned.
// Throws PlatformError when the name is empty or the lock file cannot be opened.
std::unique_ptr<NamedMutex> OpenNamedMutex(const std::string& name);

class NamedMutexLock {
 public:
  explicit NamedMutexLock(NamedMutex& m) : m_(m) { m_.Lock(); }
  ~NamedMutexLock() { m_.Unlock(); }
  NamedMutexLock(const NamedMutexLock&) = delete;
  NamedMutexLock& operator=(const NamedMutexLock&) = delete;

 private:
  NamedMutex& m_;
};

}  // namespace quillon::platform

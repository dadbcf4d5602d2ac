#pragma once
// Named mutexes shared by processes of this machine. An owner that dies releases its hold.
// They are lock files in the run-time folder (RuntimeFolder()).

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
  virtual void Unlock() = 0;
  virtual const std::string& Name() const = 0;
};

// Opens (creating when missing) the mutex called name. Not initially owned.
// Throws PlatformError when the lock file cannot be opened.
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

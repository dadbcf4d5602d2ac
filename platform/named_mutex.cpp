#include "platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/error.h"
#include "platform/folders.h"

namespace quillon::platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// One per name and process: every NamedMutex of that name in this process shares it, as handles
// of one system mutex do. The flock on the lock file excludes other processes and dies with this
// one; owner and depth make the mutex recursive for its owning thread and exclude the other
// threads of this process, which share the same open file and so would not exclude each other
// through it.
struct MutexState {
  std::string name;
  pid_t process = 0;
  int fd = -1;
  std::mutex guard;
  std::condition_variable released;
  std::thread::id owner;  // the thread holding the mutex, or taking the file lock for it
  unsigned depth = 0;

  ~MutexState() {
    if (fd >= 0) close(fd);
  }
};

std::mutex registry_guard;

std::unordered_map<std::string, std::weak_ptr<MutexState>>& Registry() {
  // Never destroyed, so that mutexes held in static objects outlive it safely.
  static auto* registry = new std::unordered_map<std::string, std::weak_ptr<MutexState>>();
  return *registry;
}

// The lock file's name: letters, digits, "_", "-" and "." (not first) stay, every other byte
// becomes "%" and two hex digits, so distinct names give distinct files inside the folder.
std::string LockFileName(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string result;
  for (unsigned char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || (c == '.' && !result.empty());
    if (plain) {
      result += static_cast<char>(c);
    } else {
      result += '%';
      result += kHex[c >> 4];
      result += kHex[c & 15];
    }
  }
  return result + ".lock";
}

class FileMutex : public NamedMutex {
 public:
  explicit FileMutex(std::shared_ptr<MutexState> state) : state_(std::move(state)) {}

  void Lock() override { Acquire(std::nullopt); }

  bool TryLockFor(std::chrono::milliseconds timeout) override {
    return Acquire(SteadyClock::now() + std::max(timeout, std::chrono::milliseconds(0)));
  }

  void Unlock() override {
    MutexState& s = *state_;
    std::unique_lock lock(s.guard);
    if (s.owner != std::this_thread::get_id() || s.depth == 0) {
      ThrowPlatformError("Cannot release named mutex \"" + s.name + "\"", EPERM);
    }
    if (--s.depth > 0) return;
    flock(s.fd, LOCK_UN);
    s.owner = std::thread::id();
    lock.unlock();
    s.released.notify_one();
  }

  const std::string& Name() const override { return state_->name; }

 private:
  bool Acquire(std::optional<SteadyClock::time_point> deadline) {
    MutexState& s = *state_;
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock lock(s.guard);
    if (s.owner == self) {
      ++s.depth;
      return true;
    }
    const auto unowned = [&s] { return s.owner == std::thread::id(); };
    if (deadline) {
      if (!s.released.wait_until(lock, *deadline, unowned)) return false;
    } else {
      s.released.wait(lock, unowned);
    }
    s.owner = self;
    lock.unlock();

    bool locked = false;
    try {
      locked = LockFile(deadline);
    } catch (...) {
      GiveUp(lock);
      throw;
    }
    if (!locked) {
      GiveUp(lock);
      return false;
    }
    lock.lock();
    s.depth = 1;
    return true;
  }

  void GiveUp(std::unique_lock<std::mutex>& lock) {
    lock.lock();
    state_->owner = std::thread::id();
    lock.unlock();
    state_->released.notify_one();
  }

  // flock has no time limit of its own, so a limited wait polls with a growing pause.
  bool LockFile(std::optional<SteadyClock::time_point> deadline) {
    const int fd = state_->fd;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
      if (flock(fd, deadline ? LOCK_EX | LOCK_NB : LOCK_EX) == 0) return true;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK || !deadline) {
        ThrowPlatformError("Cannot lock named mutex \"" + state_->name + "\"", errno);
      }
      const auto now = SteadyClock::now();
      if (now >= *deadline) return false;
      std::this_thread::sleep_for(std::min<SteadyClock::duration>(pause, *deadline - now));
      pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
  }

  std::shared_ptr<MutexState> state_;
};

}  // namespace

std::unique_ptr<NamedMutex> OpenNamedMutex(const std::string& name) {
  if (name.empty()) ThrowPlatformError("Cannot open named mutex \"\"", EINVAL);
  std::lock_guard registry_lock(registry_guard);
  std::weak_ptr<MutexState>& slot = Registry()[name];
  std::shared_ptr<MutexState> state = slot.lock();
  // A state inherited through fork() shares its open file with the parent, so it cannot exclude
  // the parent; the child gets its own.
  if (!state || state->process != getpid()) {
    const std::string path = RuntimeFolder() + LockFileName(name);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      ThrowPlatformError("Cannot open named mutex \"" + name + "\" (" + path + ")", errno);
    }
    state = std::make_shared<MutexState>();
    state->name = name;
    state->process = getpid();
    state->fd = fd;
    slot = state;
  }
  return std::make_unique<FileMutex>(std::move(state));
}

}  // namespace quillon::platform

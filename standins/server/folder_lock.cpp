/*
 * Takes an exclusive, non-blocking flock on a lock file and, once it holds the lock, writes its
 * process id into the file. A server that finds the lock taken reads that id back to name the
 * holder in its error. The object owns the descriptor, and closing it in the destructor releases
 * the lock.
 */
#include "folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillon::server {

namespace {

// The process id the file names, as text; empty when it names none.
std::string HolderOf(int fd) {
  char text[32] = {};
  // At most 31 bytes are read; a failed or empty read gives an empty holder.
  const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  std::string holder(text, got > 0 ? static_cast<size_t>(got) : 0);
  while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r')) holder.pop_back();
  // Once trailing line ends are removed, text with anything but digits is not reported as a
  // holder.
  return holder.find_first_not_of("0123456789") == std::string::npos ? holder : std::string();
}

}  // namespace

TFolderLock::~TFolderLock() {
  ::close(fd_);
}

std::unique_ptr<TFolderLock> TFolderLock::Acquire(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "Can't open '" + path + "': " + std::strerror(errno);
    return nullptr;
  }
  int result;
  // The attempt is repeated only when a signal interrupts it.
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int code = errno;
    if (code == EWOULDBLOCK) {
      const std::string holder = HolderOf(fd);
      error = "The folder is already served" +
              (holder.empty() ? std::string() : " by process " + holder) + " ('" + path +
              "' is locked)";
    } else {
      error = "Can't lock '" + path + "': " + std::strerror(code);
    }
    ::close(fd);
    return nullptr;
  }
  // Who holds the folder, for the message a second server gives.
  const std::string pid = std::to_string(::getpid()) + "\n";
  // The id is written only after truncation succeeds, so an old longer id cannot leave digits
  // behind. A failed write still keeps the lock.
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
  }
  return std::unique_ptr<TFolderLock>(new TFolderLock(fd));
}

}  // namespace quillon::server

#pragma once
// One server per folder: the server holds an exclusive lock on the file ".\QuillonM.lock" for as
// long as it runs, so that a second server started on the same folder (under any path to it)
// ends before it touches the first one's files. The lock goes with the process, also when it
// dies; the file stays, holding the process id of the last holder.

#include <memory>
#include <string>

namespace quillon::server {

inline constexpr char kFolderLockFile[] = "QuillonM.lock";

class TFolderLock {
 public:
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  // Locks the file at path, creating it (mode 0644) when missing. Nothing, with the reason in
  // `error`, when another holder has it or the file cannot be opened.
  static std::unique_ptr<TFolderLock> Acquire(const std::string& path, std::string& error);

 private:
  explicit TFolderLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace quillon::server

#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/error.h"

namespace quillon::platform {

namespace {

// An environment variable's value; unset and empty are the same.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    return found->pw_dir;
  }
  return "/";
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates path and its missing parents; the last one gets mode, the others 0777 (both less the
// umask). Returns 0 or the errno of the failure.
int MakeFolders(const std::string& path, mode_t mode) {
  if (path.empty()) return ENOENT;
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  const std::string folder = path.substr(0, end);
  if (IsFolder(folder)) return 0;
  for (size_t slash = folder.find('/', 1); slash != std::string::npos;
       slash = folder.find('/', slash + 1)) {
    const std::string parent = folder.substr(0, slash);
    if (parent.back() == '/') continue;  // doubled slashes
    if (mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  }
  if (mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) return errno;
  return IsFolder(folder) ? 0 : ENOTDIR;
}

}  // namespace

std::string ProgramFolder() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) ThrowPlatformError("Cannot read the program's path \"/proc/self/exe\"", errno);
    if (static_cast<size_t>(length) < buffer.size()) {
      const std::string path(buffer.data(), static_cast<size_t>(length));
      return path.substr(0, path.rfind('/') + 1);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::string AppDataFolder() {
  std::string folder = Env("QUILLON_APPDATA");
  if (folder.empty()) {
    // Relative values are invalid for XDG variables and are ignored.
    folder = Env("XDG_CONFIG_HOME");
    if (folder.empty() || folder[0] != '/') folder = WithSlash(HomeFolder()) + ".config";
  }
  return WithSlash(folder);
}

std::string RuntimeFolder() {
  std::string folder = Env("QUILLON_RUNTIME_DIR");
  if (folder.empty()) {
    const std::string xdg = Env("XDG_RUNTIME_DIR");
    if (!xdg.empty() && xdg[0] == '/') folder = WithSlash(xdg) + "quillon";
  }
  if (!folder.empty()) {
    if (const int error = MakeFolders(folder, 0700)) {
      ThrowPlatformError("Cannot create the run-time folder \"" + folder + "\"", error);
    }
    return WithSlash(folder);
  }

  // /tmp is shared by every user: another user may have made the folder first to watch or
  // control our locks, so it must be ours, a real folder and closed to others.
  folder = "/tmp/quillon-" + std::to_string(geteuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    ThrowPlatformError("Cannot create the run-time folder \"" + folder + "\"", errno);
  }
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0) {
    ThrowPlatformError("Cannot use the run-time folder \"" + folder + "\"", errno);
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    ThrowPlatformError("Cannot use the run-time folder \"" + folder + "\"", EACCES);
  }
  if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) {
    ThrowPlatformError("Cannot protect the run-time folder \"" + folder + "\"", errno);
  }
  return folder + "/";
}

bool ForceFolders(const std::string& path) {
  return MakeFolders(path, 0777) == 0;
}

}  // namespace quillon::platform

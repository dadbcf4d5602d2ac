/*
 * Writes a whole file through a uniquely named temporary file beside the target: it sets the mode,
 * writes, syncs, closes and then renames the temporary file over the target.
 */
#include "private_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quillon::server {

namespace {

std::runtime_error WriteError(const std::string& path, int error) {
  return std::runtime_error("Can't write '" + path + "': " + std::strerror(error));
}

}  // namespace

void WriteFileWithMode(const std::string& path, std::string_view content, mode_t mode) {
  std::string temp = path + ".XXXXXX";
  // mkstemp creates the file readable by its owner only.
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw WriteError(path, errno);
  int error = 0;
  if (::fchmod(fd, mode) != 0) error = errno;
  // A short write continues where it stopped, and EINTR retries without recording an error.
  for (size_t done = 0; error == 0 && done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    done += static_cast<size_t>(n);
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  // Only the first error is reported. The temporary file is removed, and the target is left as it
  // was, since the rename did not happen.
  if (error != 0) {
    ::unlink(temp.c_str());
    throw WriteError(path, error);
  }
}

}  // namespace quillon::server

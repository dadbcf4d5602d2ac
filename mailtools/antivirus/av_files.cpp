/*
 * Creates temporary files with mkstemp under $TMPDIR, or /tmp when that is unset or empty, keeping
 * only the path, which the destructor removes. Write replaces the whole file and Read loads it,
 * and ReadWholeFile loads any file into a byte vector.
 */
#include "av_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quillon::av {

TTempFile::TTempFile() {
  const char* folder = std::getenv("TMPDIR");
  std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/quillon-av-XXXXXX";
  // mkstemp fills in the XXXXXX in place and creates the file. On failure path_ stays empty, and
  // Write and Read then return false.
  const int fd = ::mkstemp(pattern.data());
  if (fd >= 0) {
    ::close(fd);
    path_ = pattern;
  }
}

TTempFile::~TTempFile() {
  if (!path_.empty()) std::remove(path_.c_str());
}

bool TTempFile::Write(const std::vector<uint8_t>& bytes) {
  if (path_.empty()) return false;
  std::ofstream file(path_, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file.flush());
}

bool TTempFile::Read(std::vector<uint8_t>& bytes) const {
  return !path_.empty() && ReadWholeFile(path_, bytes);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

}  // namespace quillon::av

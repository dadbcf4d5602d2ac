#pragma once
// Temporary files for the checks that a checker runs on files: made in the system's temporary
// folder, readable by their owner only, and deleted when the object goes, whatever happened.

#include <cstdint>
#include <string>
#include <vector>

namespace quillon::av {

class TTempFile {
 public:
  TTempFile();
  ~TTempFile();
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  // Empty when no file could be made.
  const std::string& Path() const { return path_; }
  // Replaces the file's bytes; false on failure.
  bool Write(const std::vector<uint8_t>& bytes);
  bool Read(std::vector<uint8_t>& bytes) const;

 private:
  std::string path_;
};

// The whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace quillon::av

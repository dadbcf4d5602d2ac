#pragma once
// Scratch folders and whole-file helpers for tests, fuzz harnesses and benchmarks.

#include <string>
#include <string_view>

namespace quillon::testing {

// A fresh folder, removed with everything in it at the end.
class TempFolder {
 public:
  // Makes "<prefix>-XXXXXX" in parent, or in the system's temporary folder when parent is empty.
  // Throws std::runtime_error when the folder cannot be made.
  explicit TempFolder(std::string_view prefix = "quillon-test", const std::string& parent = {});
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder with a trailing "/".
  const std::string& Path() const { return path_; }
  // The folder without the trailing "/".
  std::string Folder() const { return path_.substr(0, path_.size() - 1); }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

// The whole file, or "" when it cannot be read.
std::string ReadFile(const std::string& path);

// Replaces the file with content.
void WriteFile(const std::string& path, std::string_view content);

bool Exists(const std::string& path);

}  // namespace quillon::testing

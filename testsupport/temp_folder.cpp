/*
 * Creates unique scratch folders with mkdtemp and removes them recursively. The small whole-file
 * helpers read and write in binary mode, so every byte is kept.
 */
#include "testsupport/temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quillon::testing {

TempFolder::TempFolder(std::string_view prefix, const std::string& parent) {
  const std::filesystem::path where =
      parent.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(parent);
  // mkdtemp replaces the XXXXXX in place, so the pattern string itself becomes the path.
  std::string pattern = (where / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a scratch folder in " + where.string());
  }
  // The trailing "/" lets operator/ and Path() + name join names without adding a separator.
  path_ = pattern + "/";
}

TempFolder::~TempFolder() {
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Binary mode and stream iterators keep NULs and CRLFs. A file that cannot be opened yields "".
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

}  // namespace quillon::testing

/*
 * Resolves pattern file names against the canonical server folder and refuses any result outside
 * it. Read and Write both go through Resolve. Write fills "<path>.new" and renames it over the
 * target, so a failed write leaves the old file untouched.
 */
#include "rules/pattern_files.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace quillon::rules {

namespace fs = std::filesystem;

TPatternFiles::TPatternFiles(const fs::path& server_folder) {
  std::error_code ec;
  // Stored in canonical form so that it compares like the weakly_canonical results in Resolve; on
  // error the lexically normalised path is used.
  folder_ = fs::weakly_canonical(fs::absolute(server_folder, ec), ec);
  if (ec) folder_ = server_folder.lexically_normal();
}

bool TPatternFiles::Resolve(const std::string& file_name, fs::path& path,
                            std::string& error) const {
  if (file_name.empty()) {
    error = "No file name.";
    return false;
  }
  fs::path name(file_name);
  if (name.is_relative()) name = folder_ / name;
  std::error_code ec;
  // Symbolic links of the existing part of the path are followed before the check.
  const fs::path resolved = fs::weakly_canonical(name, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  const fs::path inside = resolved.lexically_relative(folder_);
  // An empty result means the paths share no root, "." is the folder itself, and a leading ".."
  // leaves it; for example, /srv/q against /srv/qx/a gives "../qx/a".
  if (inside.empty() || inside == "." || *inside.begin() == "..") {
    error = "The file is not inside the server folder.";
    return false;
  }
  path = resolved;
  return true;
}

bool TPatternFiles::Read(const std::string& file_name, std::vector<std::string>& lines,
                         std::string& error) const {
  fs::path path;
  if (!Resolve(file_name, path, error)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  lines.clear();
  std::string line;
  while (std::getline(in, line)) {
    // Strips the '\r' of a "\r\n" line end; the stream is binary, so no conversion happens
    // otherwise.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  // Only bad() counts as failure, because getline sets eof and fail when it reaches the end of the
  // file.
  if (in.bad()) {
    error = "The file cannot be read.";
    return false;
  }
  return true;
}

bool TPatternFiles::Write(const std::string& file_name, const std::vector<std::string>& lines,
                          std::string& error) const {
  fs::path path;
  if (!Resolve(file_name, path, error)) return false;
  fs::path temporary = path;
  // The temporary file sits beside the target, so the rename stays within one folder.
  temporary += ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = std::strerror(errno);
      return false;
    }
    for (const std::string& line : lines) out << line << '\n';
    out.flush();
    if (!out) {
      error = "The file cannot be written.";
      out.close();
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code ec;
  // The rename replaces the target in a single step; if it fails, the temporary file is removed
  // and the old content stays.
  fs::rename(temporary, path, ec);
  if (ec) {
    error = ec.message();
    fs::remove(temporary, ec);
    return false;
  }
  return true;
}

PatternFileReader TPatternFiles::Reader() const {
  return [this](const std::string& file_name, std::vector<std::string>& lines, std::string& error) {
    return Read(file_name, lines, error);
  };
}

}  // namespace quillon::rules

/*
 * Lists a folder's regular files as dial-up connection names in sorted order, leaving out hidden,
 * backup and package-tool leftovers. Errors are handled through error codes rather than
 * exceptions: a folder that cannot be opened gives an empty list.
 */
#include "platform/dialup.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace quillon::platform {
namespace {

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Files that package tools and editors leave beside a peer; the daemon never dials them.
bool IsLeftover(std::string_view name) {
  // Covers an empty name, dot files and editor backups ending in "~".
  if (name.empty() || name.front() == '.' || name.back() == '~') return true;
  for (std::string_view end : {".bak", ".dpkg-old", ".dpkg-new", ".dpkg-dist", ".ucf-old",
                               ".ucf-new", ".ucf-dist", ".orig", ".rej", ".swp"}) {
    if (EndsWith(name, end)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> DialUpConnectionNames(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return names;
  // An error while advancing ends the listing but keeps the names found so far.
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    std::error_code status_error;
    // Follows symbolic links, so a link to a regular file is listed and a broken link is not.
    if (!it->is_regular_file(status_error) || status_error) continue;
    std::string name = it->path().filename().string();
    if (!IsLeftover(name)) names.push_back(std::move(name));
  }
  // Byte order, so the result does not depend on the order the directory returns.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quillon::platform

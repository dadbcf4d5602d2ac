#pragma once
// Pattern files of list entries and rules, read and written only inside the server folder. A
// relative name is taken from the server folder; a name that leads outside it, also through a
// symbolic link, is refused.

#include <filesystem>
#include <string>
#include <vector>

#include "rules/patterns.h"

namespace quillon::rules {

class TPatternFiles {
 public:
  explicit TPatternFiles(const std::filesystem::path& server_folder);

  // The file's full path; false with an error text when it lies outside the server folder.
  bool Resolve(const std::string& file_name, std::filesystem::path& path, std::string& error) const;
  // Every line, without its line end ("\n" or "\r\n").
  bool Read(const std::string& file_name, std::vector<std::string>& lines,
            std::string& error) const;
  // Replaces the file with the lines, each ended by "\n"; the old content stays when the new
  // cannot be written whole.
  bool Write(const std::string& file_name, const std::vector<std::string>& lines,
             std::string& error) const;
  // Read, for the tester. The object must outlive the reader.
  PatternFileReader Reader() const;

 private:
  std::filesystem::path folder_;
};

}  // namespace quillon::rules

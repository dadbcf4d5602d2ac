#pragma once
// Numbered temporary files in the stream folder, and the helpers for temporary and sized files.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/dos_stream.h"

namespace quillon {

// A file stream opened with open_option::kTmpStream that deletes its file when destroyed.
class TTmpFileStream : public TDosStream {
 public:
  explicit TTmpFileStream(std::string_view file_name);
  ~TTmpFileStream() override;

  // When set, the file is left in place.
  bool Keep() const { return keep_; }
  void SetKeep(bool keep) { keep_ = keep; }

 private:
  bool keep_ = false;
};

// The process-wide folder of temporary streams. Until set it is TempFolder().
void SetStreamFolder(std::string folder);
std::string StreamFolder();

// Opens the first free name of folder + "%8.8d" of n + ".TMP" for n = 0 .. 10000 (a missing
// trailing "/" is supplied). nullptr when none opens.
std::unique_ptr<TTmpFileStream> CreateTmpStream(const std::string& folder);
std::unique_ptr<TTmpFileStream> CreateTmpStream();

// The system's temporary folder ($TMPDIR, else /tmp) as a full path with a trailing "/"; the
// current folder instead when that is longer than 255 characters or not an existing folder.
std::string TempFolder();

// Creates an empty file with a unique name in TempFolder() and returns its full path.
std::string TempFileName();

// The size of the file, or -1 when it does not exist or is a folder.
int64_t FileSizeByName(const std::string& name);

// Replaces lines with the lines of the next count bytes of stream (to its end when count is
// negative). False when no reader could be started.
bool LoadLines(TStream& stream, std::vector<std::string>& lines, int64_t count = -1);

}  // namespace quillon

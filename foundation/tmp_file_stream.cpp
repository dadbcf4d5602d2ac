/*
 * Manages temporary files: a process-wide stream folder guarded by a mutex, numbered .TMP files
 * probed in order until one opens, and helpers for the system temporary folder, unique names, file
 * sizes and loading lines. CreateTmpStream makes TTmpFileStream objects whose destructor unlinks
 * the file only when OwnsOpenFile holds and Keep is unset. Each candidate that fails to open is
 * marked Keep, so destroying it removes nothing.
 */
#include "foundation/tmp_file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>

#include "foundation/text_reader.h"
#include "platform/clock.h"

namespace quillon {

namespace {

constexpr int kMaxTmpNumber = 10000;
constexpr size_t kMaxTempFolderLength = 255;

// Function-local statics are built on first use, so the mutex and the setting exist before any
// caller touches them.
std::mutex& StreamFolderMutex() {
  static std::mutex m;
  return m;
}

std::optional<std::string>& StreamFolderSetting() {
  static std::optional<std::string> folder;
  return folder;
}

std::string WithTrailingSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

}  // namespace

TTmpFileStream::TTmpFileStream(std::string_view file_name)
    : TDosStream(file_name, false, open_option::kTmpStream) {}

TTmpFileStream::~TTmpFileStream() {
  // Only a file this stream created is removed: a name that failed to open belongs to someone
  // else.
  const bool remove = OwnsOpenFile() && !keep_;
  Close();
  if (remove) ::unlink(FileName().c_str());
}

void SetStreamFolder(std::string folder) {
  std::lock_guard lock(StreamFolderMutex());
  StreamFolderSetting() = std::move(folder);
}

std::string StreamFolder() {
  {
    std::lock_guard lock(StreamFolderMutex());
    // The lock is released before TempFolder runs, so the filesystem queries do not hold it.
    if (StreamFolderSetting()) return *StreamFolderSetting();
  }
  return TempFolder();
}

std::unique_ptr<TTmpFileStream> CreateTmpStream(const std::string& folder) {
  const std::string prefix = WithTrailingSlash(folder);
  for (int n = 0; n <= kMaxTmpNumber; ++n) {
    char number[16];
    // %8.8d pads with zeros to eight digits: n 42 gives 00000042.TMP.
    std::snprintf(number, sizeof number, "%8.8d", n);
    auto stream = std::make_unique<TTmpFileStream>(prefix + number + ".TMP");
    if (stream->ErrorCode() == 0) return stream;
    // Marking the failed candidate Keep makes sure its destructor leaves that file alone.
    stream->SetKeep(true);
  }
  return nullptr;
}

std::unique_ptr<TTmpFileStream> CreateTmpStream() {
  return CreateTmpStream(StreamFolder());
}

std::string TempFolder() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const char* env = std::getenv("TMPDIR");
  std::string system = env && *env ? env : "/tmp";
  if (system.size() <= kMaxTempFolderLength) {
    fs::path full = fs::absolute(system, ec);
    if (!ec && fs::is_directory(full, ec))
      return WithTrailingSlash(full.lexically_normal().string());
  }
  fs::path current = fs::current_path(ec);
  return ec ? std::string("./") : WithTrailingSlash(current.string());
}

std::string TempFileName() {
  const std::string folder = TempFolder();
  std::string name = folder + "quiXXXXXX.tmp";
  // mkostemps replaces the six X before the 4-byte ".tmp" suffix and creates the file atomically;
  // closing the descriptor leaves the empty file in place.
  int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return name;
  }
  std::random_device random;
  // Random bits and the tick count are folded to 16 bits: v 0x12345678 gives 0x1234 ^ 0x5678 =
  // 0x444C, named quillon444c.tmp.
  uint32_t v = std::uniform_int_distribution<uint32_t>(0, 0x7FFFFFFE)(random) ^
               platform::SystemClock().TickCount();
  char fallback[32];
  std::snprintf(fallback, sizeof fallback, "quillon%x.tmp",
                static_cast<unsigned>((v ^ (v >> 16)) & 0xFFFF));
  return folder + fallback;
}

int64_t FileSizeByName(const std::string& name) {
  struct stat st;
  // A folder counts as absent, so callers get -1 for both cases.
  if (::stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return st.st_size;
}

bool LoadLines(TStream& stream, std::vector<std::string>& lines, int64_t count) {
  lines.clear();
  // Any negative count becomes -1, which the reader takes as the rest of the stream.
  std::unique_ptr<TTextReader> reader = TTextReader::Create(stream, count < 0 ? -1 : count);
  if (!reader) return false;
  reader->ReadAll(lines);
  return true;
}

}  // namespace quillon

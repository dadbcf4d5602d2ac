/*
 * Exposes the "*.log" files of one folder as records that carry the file name, birth and change
 * times in seconds, and an 8-byte length stub, while the content is read on demand from the file
 * at a position kept per record. The set lists the folder afresh for a count, the first step of a
 * walk, or a find by name. DoNext keeps the last listing in walk_ and uses each record's index to
 * continue from it, and falls back to a search by name when the index does not match. Each record
 * is returned as a new object.
 */
#include "builtin_file_logs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "drivers/builtin_settings.h"
#include "drivers/driver_abi.h"
#include "foundation/little_endian.h"

namespace quillon {

namespace {

// Only ASCII capitals are folded, so "APP.LOG" and "x.Log" match; a name that is exactly ".log"
// also passes.
bool IsLogName(std::string_view name) {
  constexpr std::string_view kSuffix = ".log";
  if (name.size() < kSuffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - kSuffix.size());
  return std::equal(tail.begin(), tail.end(), kSuffix.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a) == b;
  });
}

// A name that stays inside the folder: no separator, no NUL, not "." or "..".
bool IsPlainFileName(std::string_view name) {
  // The two-byte view puts the NUL into the searched set; a plain literal would end before it.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// Only regular files count; a symbolic link could lead out of the folder.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  // A failed lstat counts as not regular, so a file removed during listing is skipped.
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int32_t Seconds(int64_t seconds) {
  // Clamps to 0..INT32_MAX: a negative time gives 0, and 3000000000 gives 2147483647.
  return static_cast<int32_t>(std::clamp<int64_t>(seconds, 0, INT32_MAX));
}

}  // namespace

TBuiltinFileLog::TBuiltinFileLog(std::string folder, std::string name, size_t index)
    : folder_(std::move(folder)), name_(std::move(name)), index_(index) {
  struct statx st {};
  // AT_SYMLINK_NOFOLLOW describes a link itself, not its target; if the call fails, size and times
  // keep their initial values.
  if (statx(AT_FDCWD, (folder_ + name_).c_str(), AT_SYMLINK_NOFOLLOW,
            STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) == 0) {
    size_ = static_cast<int64_t>(st.stx_size);
    // The mask is checked because a file system may leave out a time, birth time above all.
    if (st.stx_mask & STATX_MTIME) written_ = Seconds(st.stx_mtime.tv_sec);
    if (st.stx_mask & STATX_BTIME) created_ = Seconds(st.stx_btime.tv_sec);
  }
}

void TBuiltinFileLog::WriteItems() {
  AddText(1, name_);
  AddInt(2, created_);
  AddInt(3, written_);
  // The content is not in the block: its stub's first word is the length.
  uint8_t stub[8];
  // Sixty-four bits hold sizes past 4 GiB, though FieldLength caps what it reports.
  StoreLe64(stub, static_cast<uint64_t>(size_));
  AddBytes(kFileLogContentTag, stub, sizeof stub);
}

int32_t TBuiltinFileLog::FieldLength(int32_t tag) {
  if (tag != kFileLogContentTag) return TCustomBuiltinRecord::FieldLength(tag);
  // Reports the file's length, not the 8-byte stub: a 3 GiB file gives INT32_MAX.
  return static_cast<int32_t>(std::min<int64_t>(size_, INT32_MAX));
}

int32_t TBuiltinFileLog::FieldPosition(int32_t tag) {
  if (tag != kFileLogContentTag) return -1;
  std::lock_guard lock(position_guard_);
  return static_cast<int32_t>(std::min<int64_t>(position_, INT32_MAX));
}

void TBuiltinFileLog::SetFieldPosition(int32_t tag, int32_t position) {
  // Negative positions are ignored; a position past the end is kept, and later reads give 0 bytes.
  if (tag != kFileLogContentTag || position < 0) return;
  std::lock_guard lock(position_guard_);
  position_ = position;
}

int32_t TBuiltinFileLog::ReadFieldData(int32_t tag, int32_t count, void* buffer) {
  if (tag != kFileLogContentTag || count <= 0 || buffer == nullptr) return 0;
  // The lock spans the whole read, so two threads reading one record get consecutive chunks.
  std::lock_guard lock(position_guard_);
  // Neither a link nor a pipe put in the file's place since it was listed is followed or waited on.
  const int fd = open((folder_ + name_).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // If the file is gone or cannot be opened, 0 bytes are returned and the position stays.
  if (fd < 0) return 0;
  auto* out = static_cast<char*>(buffer);
  int32_t done = 0;
  while (done < count) {
    // pread takes an explicit offset, so the file descriptor's own offset is never used.
    const ssize_t got = pread(fd, out + done, static_cast<size_t>(count - done), position_ + done);
    if (got < 0 && errno == EINTR) continue;
    // 0 is end of file; an error stops with the bytes read so far.
    if (got <= 0) break;
    done += static_cast<int32_t>(got);
  }
  close(fd);
  // Example: position 100, count 50, a 120-byte file: 20 bytes read, position becomes 120.
  position_ += done;
  return done;
}

TBuiltinFileLogs::TBuiltinFileLogs() : TBuiltinFileLogs(BuiltinLogFolder()) {}

TBuiltinFileLogs::TBuiltinFileLogs(std::string folder)
    : TCustomBuiltinSet(kFileLogs, ""), folder_(std::move(folder)) {
  // An empty folder means the current one; the trailing "/" lets folder_ + name form a path.
  if (folder_.empty()) folder_ = "./";
  if (folder_.back() != '/') folder_ += '/';
}

std::vector<std::string> TBuiltinFileLogs::List() const {
  std::vector<std::string> names;
  DIR* dir = opendir(folder_.c_str());
  if (dir == nullptr) return names;
  // The order is whatever readdir gives; an unreadable folder gives an empty list.
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (IsLogName(name) && IsPlainFileName(name) && IsRegularFile(folder_ + name)) {
      names.push_back(name);
    }
  }
  closedir(dir);
  return names;
}

int32_t TBuiltinFileLogs::DoCount() {
  // Lists the folder on each call, so the count can differ from a walk made later.
  return static_cast<int32_t>(List().size());
}

TCustomBuiltinRecord* TBuiltinFileLogs::DoFind(std::string_view key) {
  const std::string name(key);
  // The same tests as List, so a key like "../x.log" or a name that is a link is refused.
  if (!IsPlainFileName(name) || !IsLogName(name) || !IsRegularFile(folder_ + name)) {
    return nullptr;
  }
  // SIZE_MAX marks a record not taken from a walk, which makes DoNext search by name.
  return new TBuiltinFileLog(folder_, name, SIZE_MAX);
}

TCustomBuiltinRecord* TBuiltinFileLogs::DoNext(TCustomBuiltinRecord* after) {
  size_t next = 0;
  if (after == nullptr) {
    walk_ = List();
  } else {
    const auto* current = dynamic_cast<const TBuiltinFileLog*>(after);
    if (current == nullptr) return nullptr;
    size_t at = current->Index();
    if (at >= walk_.size() || walk_[at] != current->Name()) {
      // A record found by name, or one of an earlier walk: continue from a fresh listing.
      if (std::find(walk_.begin(), walk_.end(), current->Name()) == walk_.end()) walk_ = List();
      at = static_cast<size_t>(std::find(walk_.begin(), walk_.end(), current->Name()) -
                               walk_.begin());
      if (at == walk_.size()) return nullptr;
    }
    next = at + 1;
  }
  // Example: walk_ {"a.log", "b.log"}: after index 0 comes "b.log" with index 1; after index 1
  // comes nullptr.
  return next < walk_.size() ? new TBuiltinFileLog(folder_, walk_[next], next) : nullptr;
}

}  // namespace quillon

/*
 * Adapts a POSIX descriptor to the stream interface. The constructor either adopts a descriptor
 * given as a zero character plus digits, or opens the file, takes the flock its sharing options
 * call for and only then truncates. Read and Write loop until the whole count has moved, retrying
 * EINTR. Every failure passes through Fail, which stores the code, errno and text and then calls
 * the handler or throws. After a failure, Read and Write do nothing until a successful Seek or
 * SetSize clears the error.
 */
#include "foundation/dos_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>

#include "foundation/error.h"
#include "platform/error.h"

namespace quillon {

namespace {

struct ErrorTemplate {
  int code;
  const char* text;  // one "%s": the file name
};

// A code missing from this table makes FormatTemplate return the bare file name.
constexpr ErrorTemplate kErrorTemplates[] = {
    {TDosStream::kErrorOpen, "Could not open file %s"},
    {TDosStream::kErrorRead, "An error occurred while reading file\r%s"},
    {TDosStream::kErrorWrite, "An error occurred while writing file\r%s"},
    {TDosStream::kErrorSeek, "Error of setting position in file\r%s"},
};

// The file name is outside data: it is inserted, never used as a format.
std::string FormatTemplate(int code, const std::string& file_name) {
  for (const ErrorTemplate& t : kErrorTemplates) {
    if (t.code != code) continue;
    std::string text = t.text;
    size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, file_name);
    return text;
  }
  return file_name;
}

// The lock a stream holds for its sharing options, or 0 for none.
int LockFor(uint32_t options, bool write) {
  using namespace open_option;
  const bool share_write = options & kShareWrite;
  // A writer that does not let others write implicitly denies reading, unless it shares reading.
  const bool deny_read = (options & kDenyRead) || (write && !share_write);
  const bool share_read = (options & kShareRead) || !deny_read;
  // Worked through: kLogFile (writes, shares only reading) gives LOCK_EX; kIniLoad (reads, no
  // sharing bits) gives LOCK_SH; kSharedReader shares writing and gives 0.
  if ((write && !share_write) || !share_read) return LOCK_EX;
  if (!share_write) return LOCK_SH;
  return 0;
}

int FlockNoWait(int fd, int operation) {
  int rc;
  do {
    // LOCK_NB makes a conflicting lock fail at once with EWOULDBLOCK; only signal interruptions
    // are retried.
    rc = ::flock(fd, operation | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

TDosStream::TDosStream(std::string_view file_name, bool raise_on_error, uint32_t options,
                       mode_t create_mode)
    : raise_on_error_(raise_on_error) {
  // The descriptor form leaves file_name_ empty and clears owns_ before anything else, so Close
  // never closes the borrowed descriptor.
  if (!file_name.empty() && file_name.front() == '\0') {
    owns_ = false;
    if (!WrapDescriptor(file_name.substr(1))) Fail(kErrorOpen, system_error_);
    return;
  }
  file_name_ = std::string(file_name);
  // The system would stop at an embedded zero and open a different file.
  if (file_name_.find('\0') != std::string::npos) {
    Fail(kErrorOpen, EINVAL);
    return;
  }
  Open(options, create_mode);
}

TDosStream::~TDosStream() {
  Close();
}

bool TDosStream::WrapDescriptor(std::string_view digits) {
  int fd = -1;
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, fd);
  // from_chars accepts a minus sign, so negatives are refused here; trailing characters, as in
  // "12x", also fail.
  if (digits.empty() || digits.front() == '-' || ec != std::errc() || ptr != end) {
    system_error_ = EINVAL;
    return false;
  }
  // F_GETFL checks that the number is an open descriptor (EBADF otherwise) and gives its access
  // mode, so write-only descriptors are marked unreadable.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) {
    system_error_ = errno;
    return false;
  }
  fd_ = fd;
  can_read_ = (flags & O_ACCMODE) != O_WRONLY;
  return true;
}

void TDosStream::Open(uint32_t options, mode_t create_mode) {
  using namespace open_option;
  const bool write = options & kWrite;
  const bool read = (options & kRead) || !write;
  int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
  // Cutting the file waits until the lock is held, so a refused open never destroys data.
  bool truncate = false;
  if (options & kCreate) {
    flags |= O_CREAT;
    if (options & kNewOnly)
      flags |= O_EXCL;
    else
      truncate = true;
  } else if (options & kTruncate) {
    if (!write) {
      Fail(kErrorOpen, EINVAL);
      return;
    }
    truncate = true;
  } else if (options & kOpenAlways) {
    flags |= O_CREAT;
  }
  mode_t mode = create_mode;
  // For example, 0644 becomes 0444; the umask still applies, and the mode matters only when
  // O_CREAT creates the file.
  if (options & kReadOnly) mode &= ~static_cast<mode_t>(0222);

  int fd;
  do {
    fd = ::open(file_name_.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    Fail(kErrorOpen, errno);
    return;
  }
  // fd_ is set only after every check passes, so a refused open closes its own descriptor here and
  // a throwing Fail leaves nothing open.
  auto refuse = [&](int error) {
    ::close(fd);
    Fail(kErrorOpen, error);
  };
  struct stat st;
  if (::fstat(fd, &st) != 0) return refuse(errno);
  if (S_ISDIR(st.st_mode)) return refuse(EISDIR);
  if (int lock = LockFor(options, write); lock != 0 && FlockNoWait(fd, lock) != 0)
    return refuse(errno);
  if (truncate && ::ftruncate(fd, 0) != 0) return refuse(errno);
  if (options & kRandomAccess)
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
  else if (options & kSequential)
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // The position moves to the end once, at open; the descriptor is not opened with O_APPEND.
  if ((options & kAppend) && ::lseek(fd, 0, SEEK_END) < 0) return refuse(errno);

  fd_ = fd;
  can_read_ = read;
  delete_on_close_ = options & kDeleteOnClose;
}

void TDosStream::Close() {
  if (fd_ < 0) return;
  if (owns_) {
    // Unlinking while the descriptor (and its lock) is still held keeps another opener from
    // slipping in between.
    if (delete_on_close_) ::unlink(file_name_.c_str());
    ::close(fd_);
  }
  // A wrapped descriptor is only forgotten here; its owner must close it.
  fd_ = -1;
}

void TDosStream::Succeeded() {
  error_code_ = 0;
  error_text_.clear();
}

void TDosStream::Fail(int code, int system_error) {
  system_error_ = system_error;
  error_code_ = code;
  error_text_ = FormatTemplate(code, file_name_) + "\r\n" + platform::SystemMessage(system_error);
  // No handler can be set before the constructor returns, so whether an open failure throws
  // depends on raise_on_error_ alone.
  if (on_error_)
    on_error_(*this, error_text_);
  else if (raise_on_error_)
    throw StreamError(error_text_);
}

int64_t TDosStream::Read(void* buffer, int64_t count) {
  if (error_code_ != 0 || count <= 0) return 0;
  auto* out = static_cast<char*>(buffer);
  int64_t done = 0;
  // A single read may move fewer bytes, so the loop runs until count is reached or read returns 0
  // at end of file; each piece is capped at SSIZE_MAX.
  while (done < count) {
    size_t piece = static_cast<size_t>(std::min<int64_t>(count - done, SSIZE_MAX));
    ssize_t n = ::read(fd_, out + done, piece);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(kErrorRead, errno);
      return 0;
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t TDosStream::Write(const void* buffer, int64_t count) {
  if (error_code_ != 0 || count <= 0) return 0;
  const auto* in = static_cast<const char*>(buffer);
  int64_t done = 0;
  while (done < count) {
    size_t piece = static_cast<size_t>(std::min<int64_t>(count - done, SSIZE_MAX));
    ssize_t n = ::write(fd_, in + done, piece);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(kErrorWrite, errno);
      return 0;
    }
    // A write that moves nothing would loop forever, so it is reported as a full device.
    if (n == 0) {
      Fail(kErrorWrite, ENOSPC);
      return 0;
    }
    done += n;
  }
  return done;
}

int64_t TDosStream::Seek(int64_t offset, SeekOrigin origin) {
  int whence = origin == SeekOrigin::Begin     ? SEEK_SET
               : origin == SeekOrigin::Current ? SEEK_CUR
                                               : SEEK_END;
  // Seek does not check the stored error, so a successful lseek is the way to clear a failure.
  off_t pos = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (pos < 0) {
    Fail(kErrorSeek, errno);
    return -1;
  }
  Succeeded();
  return pos;
}

int64_t TDosStream::GetSize() {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
  return st.st_size;
}

bool TDosStream::SetSize(int64_t size) {
  // The seek places the position at the new end and clears a stored error; if it fails, the
  // truncation is skipped.
  if (Seek(size, SeekOrigin::Begin) < 0) return false;
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
    Fail(kErrorSeek, errno);
    return false;
  }
  return true;
}

bool TDosStream::WriteLine(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  // One buffer sends text and CR LF in a single Write; a failure returns 0, which never equals the
  // line size.
  line.append(text).append("\r\n");
  return Write(line.data(), static_cast<int64_t>(line.size())) == static_cast<int64_t>(line.size());
}

}  // namespace quillon

#pragma once
// The file stream every file operation of the console goes through. A failure never throws unless
// asked to: it leaves an error code, the system's error number and a fixed message in the stream.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/stream.h"

namespace quillon {

// Bits of the open-options word; combine with |.
//
// Sharing is mapped onto advisory flock(2) locks, which only other streams of this kind (in any
// process) observe:
//  - a stream that denies others writing while it writes, or denies others reading, holds an
//    exclusive lock;
//  - a read-only stream that denies others writing holds a shared lock;
//  - a stream that lets others write holds no lock.
// An open that cannot take its lock at once fails (EWOULDBLOCK) before the file is truncated.
// Share-delete needs no mapping: renaming or unlinking an open file is always possible here.
// Hidden, system, archive and temporary attributes have no counterpart and are ignored.
namespace open_option {
inline constexpr uint32_t kRead = 0x1;              // implied when kWrite is not given
inline constexpr uint32_t kWrite = 0x2;             // with kRead: read and write
inline constexpr uint32_t kTruncate = 0x4;          // open an existing file, cut to length 0
inline constexpr uint32_t kAppend = 0x8;            // position at the end after opening
inline constexpr uint32_t kCreate = 0x10;           // new empty file replacing any old one
inline constexpr uint32_t kOpenAlways = 0x20;       // create when missing (ignored with kCreate)
inline constexpr uint32_t kNewOnly = 0x40;          // with kCreate: fail when the file exists
inline constexpr uint32_t kDenyRead = 0x80;         // others may not read
inline constexpr uint32_t kShareRead = 0x100;       // others may read (wins over kDenyRead)
inline constexpr uint32_t kShareWrite = 0x200;      // others may write
inline constexpr uint32_t kShareDelete = 0x400;     // others may delete or rename
inline constexpr uint32_t kRandomAccess = 0x800;    // access hint
inline constexpr uint32_t kSequential = 0x1000;     // access hint (ignored with kRandomAccess)
inline constexpr uint32_t kDeleteOnClose = 0x2000;  // unlinked when the owning stream closes
inline constexpr uint32_t kArchive = 0x8000;
inline constexpr uint32_t kHidden = 0x10000;
inline constexpr uint32_t kReadOnly = 0x20000;  // a created file gets no write permission bits
inline constexpr uint32_t kSystem = 0x40000;
inline constexpr uint32_t kTemporary = 0x100000;

// The combinations the console uses.
inline constexpr uint32_t kLogFile = kWrite | kAppend | kOpenAlways | kShareRead;
inline constexpr uint32_t kSharedReader = kRead | kShareRead | kShareWrite | kShareDelete;
inline constexpr uint32_t kTmpStream =
    kRead | kWrite | kCreate | kNewOnly | kShareRead | kTemporary;
inline constexpr uint32_t kImportSource = kRead;
inline constexpr uint32_t kIniLoad = kRead | kSequential;
inline constexpr uint32_t kIniSave = kRead | kWrite | kOpenAlways | kShareRead;
}  // namespace open_option

class TDosStream : public TStream {
 public:
  // 0 after a successful operation; the code of the failed operation otherwise.
  enum : int { kErrorOpen = -1, kErrorRead = -2, kErrorWrite = -3, kErrorSeek = -4 };

  using ErrorHandler = std::function<void(TDosStream& stream, const std::string& text)>;

  // Opens file_name as options say. A name made of a zero character followed by decimal digits
  // wraps the already open descriptor with that number; the stream then neither owns nor closes
  // it, and FileName() is empty. create_mode is the permission of a file this call creates.
  // With raise_on_error set a failed open throws StreamError.
  TDosStream(std::string_view file_name, bool raise_on_error, uint32_t options,
             mode_t create_mode = 0644);
  ~TDosStream() override;
  TDosStream(const TDosStream&) = delete;
  TDosStream& operator=(const TDosStream&) = delete;

  // While ErrorCode() is not 0 these return 0 without touching the file.
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  // Returns the new position, or -1 on failure. A success clears a stored error.
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  // The file size; 0 when it cannot be read. Leaves the error state alone.
  int64_t GetSize() override;
  // Positions at size and cuts the file there. A success clears a stored error.
  bool SetSize(int64_t size) override;

  // Writes text and CR LF; true when every byte was written.
  bool WriteLine(std::string_view text);

  const std::string& FileName() const { return file_name_; }
  int Handle() const { return fd_; }
  bool CanRead() const { return can_read_; }
  int ErrorCode() const { return error_code_; }
  int SystemError() const { return system_error_; }
  const std::string& ErrorText() const { return error_text_; }

  bool RaiseOnError() const { return raise_on_error_; }
  void SetRaiseOnError(bool raise) { raise_on_error_ = raise; }
  // The handler receives failures instead of an exception being raised.
  void SetOnError(ErrorHandler handler) { on_error_ = std::move(handler); }

 protected:
  // Closes an owned descriptor (unlinking the file first when opened with kDeleteOnClose).
  // Idempotent.
  void Close();
  // True when the stream opened the file itself and still holds it.
  bool OwnsOpenFile() const { return owns_ && fd_ >= 0; }

 private:
  void Open(uint32_t options, mode_t create_mode);
  bool WrapDescriptor(std::string_view digits);
  void Succeeded();
  // Records errno (already saved in system_error) for the operation's code and reports it.
  void Fail(int code, int system_error);

  std::string file_name_;
  int fd_ = -1;
  bool owns_ = true;
  bool can_read_ = false;
  bool delete_on_close_ = false;
  bool raise_on_error_ = false;
  int error_code_ = 0;
  int system_error_ = 0;
  std::string error_text_;
  ErrorHandler on_error_;
};

}  // namespace quillon
